#include "platform/isolated_evaluation/script_sandbox_component.h"

#include <array>

#include "platform/isolated_evaluation/isolated_evaluation.h"

namespace platform {
namespace {

bool evaluate(std::span<const Value> args, Value& result) {
  if (args.empty()) return false;
  const std::optional<Value> script = change_type(args[0], ValueType::string);
  if (!script) return false;
  const std::optional<std::string> json = evaluate_isolated(script->string);
  if (!json) return false;
  result = Value::make_string(std::u16string(json->begin(), json->end()));
  return true;
}

class ScriptSandbox final : public Component {
 public:
  std::span<const Member> members() const override {
    static const std::array<Member, 1> MEMBERS = {{
        {"Evaluate", InvokeKind::method, 1, 0, false,
         [](Component&, std::span<const Value> args, Value& result) {
           return evaluate(args, result);
         }},
    }};
    return MEMBERS;
  }
};

}  // namespace

ObjectRef make_script_sandbox() { return std::make_shared<ScriptSandbox>(); }

// Every program that links this target can create the sandbox by name: the target's link
// options name this anchor, so this file is always linked.
extern "C" const char tts_script_sandbox_component = 0;
namespace {
const RegisteredComponent g_registration(SCRIPT_SANDBOX_PROG_ID, "", make_script_sandbox);
}  // namespace

}  // namespace platform
