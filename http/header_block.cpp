/*
 * Prepares a request's header block as text and hands it to the request object line by line.
 * add_default_headers appends each missing default as a CR LF followed by the line.
 * normalize_header_block rewrites each line's name with capitalised words and drops lines without
 * a colon. hand_over_header_block sends each name and value through SetRequestHeader. Positions
 * from find_text are used here as counting from 1, so colon - 1 is the length of the name before
 * the colon.
 */
#include "http/header_block.h"

namespace {

constexpr std::string_view CR_LF = "\r\n";
constexpr int POST_METHOD_INDEX = 1;

// A default line, added only when its probe is not found in the block; post_only entries are added
// only for the POST index.
struct DefaultHeader {
  std::string_view probe;
  std::string_view appended;  // the URL follows it for the Referer
  bool post_only;
};

constexpr DefaultHeader DEFAULTS[] = {
    {"Accept:", "\r\nAccept: */*", false},
    {"Referer:", "\r\nReferer: ", false},
    {"Accept-Language:", "\r\nAccept-Language: zh-cn", false},
    {"User-Agent:", "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)", false},
    {"Content-Type:", "\r\nContent-Type: application/x-www-form-urlencoded", true},
};

// Every word between dashes capitalised; empty words (two dashes in a row, a dash at the end)
// are kept, so each dash comes back.
Text normalize_header_name(std::string_view name) {
  // For example, "content-type" gives "Content-Type" and "x--y-" gives "X--Y-"; only the first
  // letter of each word changes, the rest is kept as it is.
  Text out;
  for (;;) {
    size_t dash = name.find('-');
    out += capitalize_first_letter(name.substr(0, dash));
    if (dash == std::string_view::npos) return out;
    out += '-';
    name.remove_prefix(dash + 1);
  }
}

}  // namespace

void add_default_headers(Text& headers, std::string_view url, int method_index) {
  for (const DefaultHeader& header : DEFAULTS) {
    if (header.post_only && method_index != POST_METHOD_INDEX) continue;
    // The block may start empty, so the first added line can leave a leading CR LF; the later
    // steps drop or skip that empty line.
    if (find_text(headers, header.probe, std::nullopt, true) != -1) continue;
    headers += header.appended;
    if (header.probe == "Referer:") headers += url;
  }
}

Text normalize_header_block(std::string_view block) {
  Text out;
  for (const Text& line : split_text(block, CR_LF)) {
    int colon = find_text(line, ":");
    if (colon == -1) continue;
    std::string_view view(line);
    out += normalize_header_name(view.substr(0, static_cast<size_t>(colon - 1)));
    out += view.substr(static_cast<size_t>(colon - 1));
    out += CR_LF;
  }
  // Cuts the CR LF after the last line; an empty result stays empty.
  if (!out.empty()) out.resize(out.size() - CR_LF.size());
  return out;
}

Text capitalize_first_letter(std::string_view text) {
  if (text.empty()) return {};
  return to_upper(text.substr(0, 1)) + Text(text.substr(1));
}

Text header_line_name(std::string_view line) {
  int colon = find_text(line, ":");
  if (colon == -1) return {};
  return trim_both(line.substr(0, static_cast<size_t>(colon - 1)));
}

Text header_line_value(std::string_view line) {
  int colon = find_text(line, ":");
  if (colon == -1) return {};
  return trim_both(line.substr(static_cast<size_t>(colon)));
}

void hand_over_header_block(std::string_view block, const AutomationObject& request) {
  // A block of one line is handed over whole, without the keep-alive filter below.
  if (find_text(block, CR_LF) == -1) {
    object_call(request, "SetRequestHeader", {header_line_name(block), header_line_value(block)});
    return;
  }
  for (const Text& line : split_text(block, CR_LF)) {
    if (line.empty()) continue;
    Text name = header_line_name(line);
    Text value = header_line_value(line);
    // Only this exact pair, after trimming, is held back; any other Connection value is handed
    // over.
    if (name == "Connection" && value == "keep-alive") continue;
    object_call(request, "SetRequestHeader", {name, value});
  }
}
