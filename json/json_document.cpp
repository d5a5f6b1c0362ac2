/*
 * Carries out each document operation by building a script text around an absolute path and
 * evaluating it in the document's engine, through one of four eval helpers. Every helper clears
 * engine_untouched, because any script may change the engine. parse can therefore reuse an engine
 * only when nothing has run in it since init_engine and no copy holds it; otherwise it builds a
 * new one. Text that is not plain JSON is evaluated in a separate sandbox object. What comes back
 * there is checked and read like any JSON text.
 */
#include "json/json_document.h"

#include "json/json_syntax.h"
#include "json/script_library.h"
#include "json/script_quote.h"

namespace {

// The automation class names from which the engine and the sandbox are created.
constexpr std::string_view SCRIPT_CONTROL = "MSScriptControl.ScriptControl";
constexpr std::string_view SCRIPT_SANDBOX = "TtsTool.ScriptSandbox";

// Only spaces, tabs, CR and LF count as blank, and an empty text is blank.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == text.npos; }

// Script-text endings shared by every read: the backslash marker back to a backslash.
constexpr std::string_view MARKERS_TO_BACKSLASH = ".replace(str_reg, '\\\\')";

}  // namespace

JsonDocument::JsonDocument() : root_name("da") { init_engine(); }

// The copy raises its own thread count. The source is marked touched because its engine now has a
// second holder.
JsonDocument::JsonDocument(const JsonDocument& source)
    : root_name(source.root_name), raised_thread_count(co_initialize()) {
  source.engine_untouched = false;
  object_copy(engine, source.engine);
}

// Both sides are marked touched, since they share one engine from here on.
JsonDocument& JsonDocument::operator=(const JsonDocument& source) {
  if (this != &source) {
    root_name = source.root_name;
    source.engine_untouched = false;
    engine_untouched = false;
    AutomationObject shared;
    object_copy(shared, source.engine);
    object_clear(engine);
    object_copy(engine, shared);
  }
  return *this;
}

JsonDocument::~JsonDocument() {
  object_clear(engine);
  // Undoes co_initialize only if this document raised it.
  if (raised_thread_count) co_uninitialize();
}

void JsonDocument::init_engine() {
  // One raise per document, however often the engine is replaced, so that destruction's single
  // co_uninitialize balances it.
  if (!raised_thread_count) raised_thread_count = co_initialize();
  // Stays false if creating or setting up the engine stops early; it becomes true only after the
  // library and the globals are in.
  engine_untouched = false;
  if (!object_create(engine, SCRIPT_CONTROL)) return;
  object_set(engine, "Language", {"JavaScript"});
  object_call(engine, "AddCode", {script_library()});
  object_call(engine, "Eval", {globals_declaration()});
  engine_untouched = true;
}

// The root starts as an empty object. str_Code is character 9216, the backslash marker, and
// str_reg matches each occurrence of it so that reads can replace it.
Text JsonDocument::globals_declaration() const {
  return concat_text({"var ", root_name,
                      " = {}, str_Code = String.fromCharCode(9216), "
                      "str_reg = new RegExp(str_Code, 'g')"});
}

bool JsonDocument::parse(std::string_view text) {
  // The engine is reused only if it is untouched and this is its single reference. Right after
  // construction both hold, so the first parse skips building an engine. A copy sharing the engine
  // forces a new one, so the copy keeps its value.
  const bool fresh = engine_untouched && engine.reference().use_count() == 1;
  if (!object_is_empty(engine) && !fresh) {
    object_clear(engine);
    init_engine();
  }
  // Marked at once, because every path below changes the engine's state.
  engine_untouched = false;
  if (object_is_empty(engine)) return false;
  if (is_blank(text)) {  // eval() of nothing
    // The root becomes undefined, as eval of nothing gives, and the parse fails.
    run_statement(concat_text({root_name, " = undefined"}));
    return false;
  }
  // The length check comes before the syntax check, so oversized text is never scanned.
  if (text.size() > MAX_TEXT_LENGTH) return refuse_text();
  const JsonTextShape shape = check_json_text(text);
  // Valid JSON other than a lone string goes straight to JSON.parse. Anything else goes to the
  // sandbox, and the text it returns gets the same check and depth limit.
  if (shape.valid && !shape.is_string) return read_json(text, shape);
  const Text value = evaluate_in_sandbox(text);
  return read_json(value, check_json_text(value));
}

Text JsonDocument::evaluate_in_sandbox(std::string_view text) const {
  AutomationObject sandbox;
  // A sandbox object is created for each evaluation; if that fails, the result is an empty text.
  if (!object_create(sandbox, SCRIPT_SANDBOX)) return {};
  // The engine there is set up as this one is, and the text is inserted as parse always did; the
  // line break ends a comment the text may end with.
  return object_call_text(sandbox, "Evaluate",
                          {concat_text({script_library(), "\n;", globals_declaration(), ";\nvar ",
                                        root_name, " = eval(", text, ")\n;", root_name})});
}

bool JsonDocument::read_json(std::string_view json, const JsonTextShape& shape) {
  if (!shape.valid || shape.depth > MAX_DEPTH) return refuse_text();
  // Null first, in the same statement: a reader that fails leaves the root null.
  return eval_bool(concat_text({root_name, " = null; (", root_name, " = JSON.parse(",
                                script_string_literal(json), ")) != null"}));
}

bool JsonDocument::refuse_text() {
  run_statement(concat_text({root_name, " = null"}));
  return false;
}

bool JsonDocument::clear() { return run_statement(concat_text({root_name, " = {}"})); }

// JSON.stringify keeps markers as they are; the final replace turns them back into backslashes.
Text JsonDocument::to_json() {
  return eval_text(concat_text({"JSON.stringify(", root_name, ")", MARKERS_TO_BACKSLASH}));
}

AutomationObject JsonDocument::get_engine() const {
  // Another holder can now reach the engine, so parse must not reuse it.
  engine_untouched = false;
  AutomationObject reference;
  object_copy(reference, engine);
  return reference;
}

bool JsonDocument::set_value(std::string_view path, std::string_view value, bool as_json) {
  Text p(path);
  const bool exists = resolve_path(p);
  if (as_json) {
    // An empty JSON value stands for "{}". resolve_path has already made p absolute and said
    // whether it exists.
    const std::string_view source = value.empty() ? std::string_view("{}") : value;
    return run_statement(exists ? concat_text({p, " = get__extend(", p, ", ", source, ")"})
                                : concat_text({p, " = eval(", source, ")"}));
  }
  // The script regex /\\/ matches one backslash, so a stored a\b becomes a, the marker, b.
  return run_statement(
      concat_text({p, " = ", script_string_literal(value), ".replace(/\\\\/g, str_Code)"}));
}

bool JsonDocument::set_expression(std::string_view path, std::string_view expression) {
  const Text p = absolute(path);
  return run_statement(concat_text({p, " = eval(", expression, ")"}));
}

bool JsonDocument::resolve_path(Text& path) {
  if (starts_with(path, root_name) && eval_bool(concat_text({path, " != null"}))) return true;
  if (path.empty()) {
    path = root_name;
  } else if (path.front() == '[') {
    // Bracket paths join without a dot: "[3].name" becomes "da[3].name".
    path = concat_text({root_name, path});
  } else {
    path = concat_text({root_name, ".", path});
  }
  return eval_bool(concat_text({path, " != null"}));
}

JsonValueType JsonDocument::get_type(std::string_view path) {
  const Text p = absolute(path);
  // == null also matches undefined. The tag tells arrays from objects, which typeof cannot.
  if (eval_bool(concat_text({p, " == null"}))) return JSON_NULL;
  const Text tag = eval_text(concat_text({"Object.prototype.toString.call(", p, ")"}));
  static constexpr struct {
    std::string_view tag;
    JsonValueType type;
  } TAGS[] = {{"[object String]", JSON_STRING},
              {"[object Array]", JSON_ARRAY},
              {"[object Object]", JSON_OBJECT},
              {"[object Number]", JSON_NUMBER},
              {"[object Boolean]", JSON_BOOLEAN}};
  for (const auto& entry : TAGS) {
    if (compare_text(tag, entry.tag) == 0) return entry.type;
  }
  // A tag outside the table, a function's for example, or an empty tag from a failed evaluation,
  // gives -1.
  return JSON_OTHER;
}

Text JsonDocument::get_text(std::string_view path, bool as_json) {
  const Text p = absolute(path);
  if (as_json) return eval_text(concat_text({"JSON.stringify(", p, ")", MARKERS_TO_BACKSLASH}));
  return eval_text(concat_text({p, ".toString()", MARKERS_TO_BACKSLASH}));
}

int JsonDocument::get_member_names(TextArray& names, std::string_view path) {
  const Text p = absolute(path);
  const Text joined = eval_text(concat_text({"get__name_All(", p, ")"}));
  // An empty result is taken as no names, so split_text never gets an empty text.
  names = joined.empty() ? TextArray{} : split_text(joined, "\r\n");
  return names.count();
}

int JsonDocument::get_length(std::string_view path) {
  const Text p = absolute(path);
  return to_int(eval_number(concat_text({"get__count(", p, ")"})));
}

JsonDocument JsonDocument::get_object(std::string_view path) {
  JsonDocument copy;
  // The copy parses in its own engine, so later changes to either document do not reach the other.
  copy.parse(get_json(path));
  return copy;
}

bool JsonDocument::push_value(std::string_view value, std::string_view path, bool as_json) {
  const Text p = absolute(path);
  const Text v = as_json ? Text(value) : quote_script_text(value);
  // Anything whose tag is not an array, a missing member included, is replaced by a new empty
  // array before the push.
  return run_statement(
      concat_text({"if (Object.prototype.toString.call(", p, ") != '[object Array]') { ", p,
                   " = new Array() } ", p, ".push(", v, ")"}));
}

JsonDocument JsonDocument::get_element_object(int index, std::string_view path) {
  JsonDocument copy;
  const Text p = absolute(path);
  // The element goes through JSON text, with markers restored, into a document of its own.
  copy.parse(eval_text(
      concat_text({"JSON.stringify(", p, "[", to_text(index), "])", MARKERS_TO_BACKSLASH})));
  return copy;
}

Text JsonDocument::get_element_text(int index, std::string_view path, bool as_json) {
  const Text p = absolute(path);
  const Text element = concat_text({p, "[", to_text(index), "]"});
  if (as_json) {
    return eval_text(concat_text({"JSON.stringify(", element, ")", MARKERS_TO_BACKSLASH}));
  }
  // The marker replace is a string method, which is why only string elements work in plain form.
  return eval_text(concat_text({element, MARKERS_TO_BACKSLASH}));
}

bool JsonDocument::set_element(int index, std::string_view path, std::string_view value,
                               bool as_json) {
  const Text p = absolute(path);
  const Text v = as_json ? Text(value) : quote_script_text(value);
  return run_statement(concat_text({p, "[", to_text(index), "] = ", v}));
}

bool JsonDocument::remove_element(int index, std::string_view path) {
  const Text p = absolute(path);
  // splice removes one element and shifts the later ones down, so their indexes drop by one.
  return run_statement(concat_text({p, ".splice(", to_text(index), ", 1)"}));
}

bool JsonDocument::remove_member(std::string_view path) {
  const Text p = absolute(path);
  // The script's delete gives true for a member that does not exist, so removing a missing last
  // member still succeeds.
  return run_statement(concat_text({"delete ", p}));
}

bool JsonDocument::set_number(std::string_view path, double number) {
  const Text p = absolute(path);
  // The number is written into the script as text by to_text.
  return run_statement(concat_text({p, " = ", to_text(number)}));
}

double JsonDocument::get_number(std::string_view path) { return eval_number(absolute(path)); }

Text JsonDocument::get_json(std::string_view path) {
  const Text p = absolute(path);
  return eval_text(concat_text({"JSON.stringify(", p, ")", MARKERS_TO_BACKSLASH}));
}

Text JsonDocument::absolute(std::string_view path) {
  Text p(path);
  // resolve_path's result is ignored: only the absolute form is needed.
  resolve_path(p);
  return p;
}

bool JsonDocument::eval_bool(const Text& script) const {
  engine_untouched = false;
  return object_call_bool(engine, "Eval", {script});
}

Text JsonDocument::eval_text(const Text& script) const {
  engine_untouched = false;
  return object_call_text(engine, "Eval", {script});
}

double JsonDocument::eval_number(const Text& script) const {
  engine_untouched = false;
  return object_call_number(engine, "Eval", {script});
}

bool JsonDocument::run_statement(const Text& script) const {
  engine_untouched = false;
  const Variant result = object_call_variant(engine, "Eval", {script});
  const platform::Value& value = result.value();
  switch (value.type) {
    case platform::ValueType::boolean:
      return value.boolean;
    case platform::ValueType::int32:
      return value.int32 != 0;
    case platform::ValueType::real:
      // NaN is the only value unequal to itself, so NaN gives false. 2.5 gives true.
      return value.real != 0 && value.real == value.real;
    case platform::ValueType::string:
      return !value.string.empty();
    // A result of any type not listed here gives false.
    default:
      return false;
  }
}
