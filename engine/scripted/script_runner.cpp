/*
 * Evaluates a fixed set of script shapes against a ScriptedView's document. RunScript trims the
 * script and matches it, as exact strings or whole-string regexes, against reads of the location,
 * title, outer HTML, body overflow and anchor properties, the alert override, the overflow setter
 * and a synthetic click; anything else gives undefined. Click records the anchor in FixtureStore's
 * click list. When the anchor's outer HTML holds kNextPageMarker, Click also asks the view to load
 * its href. StoreValue turns results into jsValue handles held in a fixed, mutex-guarded ring;
 * LookupValue reads a handle back only while its slot has not been reused.
 */
#include "script_runner.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <vector>

#include "scripted_view.h"

namespace scripted {

namespace {

ScriptValue String(std::string text) {
  ScriptValue value;
  value.kind = ScriptValue::Kind::String;
  value.text = std::move(text);
  return value;
}

ScriptValue Number(double number) {
  ScriptValue value;
  value.kind = ScriptValue::Kind::Number;
  value.number = number;
  return value;
}

// The truth is kept in number as 1 or 0, which Text and Int both read.
ScriptValue Boolean(bool truth) {
  ScriptValue value;
  value.kind = ScriptValue::Kind::Boolean;
  value.number = truth ? 1 : 0;
  return value;
}

// Also strips ';', so "document.title;" matches the exact forms in RunScript; an inner ';' stays.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n;");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n;");
  return text.substr(begin, end - begin + 1);
}

constexpr const char kNextPageMarker[] = "<em>下一页<";

// document.getElementsByTagName('a') followed by .length, .item(k).prop or [k].prop
const std::regex& AnchorPattern() {
  // Group 1 is the quote, and the backreference forces a matching closing quote. Group 2 is the
  // item index and group 3 the bracket index; when neither matched, the script asked for .length.
  // Group 4 is the property.
  static const std::regex pattern(
      R"(^document\.getElementsByTagName\((['"])a\1\)(?:\.length|(?:\.item\((\d+)\)|\[(\d+)\])\.(href|title|outerHTML|innerHTML|textContent))$)");
  return pattern;
}

const std::regex& ClickPattern() {
  // Only this exact sequence, with single quotes, counts as a click; group 1 is the anchor index.
  static const std::regex pattern(
      R"(^var d = document\.getElementsByTagName\('a'\)\.item\((\d+)\);\s*var evt = document\.createEvent\('Event'\);\s*evt\.initEvent\('click',\s*true,\s*true\);\s*d\.dispatchEvent\(evt\);?$)");
  return pattern;
}

const std::regex& OverflowSetPattern() {
  // Group 2 is the new value; the quotes must match and the value cannot contain a quote.
  static const std::regex pattern(R"(^document\.body\.style\.overflow\s*=\s*(['"])([^'"]*)\1$)");
  return pattern;
}

// Returns the text between the first '>' and the last "</". An anchor whose outer HTML is only its
// start tag gives an empty string.
std::string InnerHtml(const std::string& outer) {
  size_t open = outer.find('>');
  size_t close = outer.rfind("</");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return outer.substr(open + 1, close - open - 1);
}

// An index past the anchors records nothing. Otherwise the click is recorded as
// "pageUrl|index|title|href", a load is requested only when the marker is present and href is
// non-empty, and true is answered.
ScriptValue Click(ScriptedView& view, size_t index) {
  if (index >= view.document.anchors.size()) return ScriptValue{};  // d is null: the script throws
  const Anchor& anchor = view.document.anchors[index];
  FixtureStore::Instance().clicks.push_back(view.document.url + "|" + std::to_string(index) + "|" + anchor.title +
                                            "|" + anchor.href);
  if (anchor.outerHtml.find(kNextPageMarker) != std::string::npos && !anchor.href.empty()) {
    PendingLoad load;
    load.url = anchor.href;
    load.navigationType = WKE_NAVIGATION_TYPE_LINKCLICK;
    view.RequestLoad(std::move(load));
  }
  return Boolean(true);
}

}  // namespace

std::string ScriptValue::Text() const {
  switch (kind) {
    case Kind::Undefined:
      return "undefined";
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return number != 0 ? "true" : "false";
    case Kind::Number: {
      // Integral values below 1e15 in magnitude print without decimals, so 3.0 gives "3" and -0
      // gives "0". Others use to_string's six decimals, so 0.5 gives "0.500000".
      if (number == std::floor(number) && std::fabs(number) < 1e15) return std::to_string(static_cast<long long>(number));
      return std::to_string(number);
    }
    case Kind::String:
    case Kind::Function:
      return text;
  }
  return "undefined";
}

// A string must be consumed entirely by strtod after trimming, or the result is 0. Undefined, null
// and functions give 0. The value is truncated, brought into [0, 2^32) and reinterpreted as
// signed. Example: -1.7 truncates to -1, wraps to 4294967295 and comes out as -1.
int ScriptValue::Int() const {
  double n = 0;
  switch (kind) {
    case Kind::Boolean:
    case Kind::Number:
      n = number;
      break;
    case Kind::String: {
      std::string trimmed = Trim(text);
      if (trimmed.empty()) return 0;
      char* end = nullptr;
      n = std::strtod(trimmed.c_str(), &end);
      if (end == nullptr || *end != '\0') return 0;  // NaN
      break;
    }
    default:
      return 0;
  }
  if (!std::isfinite(n)) return 0;
  double wrapped = std::fmod(std::trunc(n), 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<int>(static_cast<uint32_t>(wrapped));
}

ScriptValue RunScript(ScriptedView* view, const std::string& rawScript) {
  if (view == nullptr) return ScriptValue{};
  std::string script = Trim(rawScript);
  const PageDocument& document = view->document;
  std::smatch match;

  if (script == "window.location.href" || script == "location.href" || script == "document.location.href" ||
      script == "document.URL")
    return String(document.url);
  if (script == "document.title") return String(document.title);
  if (script == "document.getElementsByTagName('html')[0].outerHTML" ||
      script == "document.getElementsByTagName(\"html\")[0].outerHTML" || script == "document.documentElement.outerHTML")
    return String(document.outerHtml);
  // Only these two spellings silence alerts; the answer is a Function value whose text is its
  // source.
  if (script == "window.alert=function(str){return;}" || script == "window.alert = function(str){return;}") {
    view->alertsSilenced = true;
    ScriptValue function;
    function.kind = ScriptValue::Kind::Function;
    function.text = "function(str){return;}";
    return function;
  }
  if (script == "document.body.style.overflow") return String(view->bodyOverflow);
  if (std::regex_match(script, match, OverflowSetPattern())) {
    view->bodyOverflow = match[2].str();
    return String(view->bodyOverflow);
  }
  if (std::regex_match(script, match, ClickPattern())) return Click(*view, std::stoul(match[1].str()));
  if (std::regex_match(script, match, AnchorPattern())) {
    if (!match[2].matched && !match[3].matched) return Number(static_cast<double>(document.anchors.size()));
    size_t index = std::stoul(match[2].matched ? match[2].str() : match[3].str());
    // An index past the anchors gives undefined, as does a click on one.
    if (index >= document.anchors.size()) return ScriptValue{};  // item(k) is null: the script throws
    const Anchor& anchor = document.anchors[index];
    const std::string property = match[4].str();
    if (property == "href") return String(anchor.href);
    if (property == "title") return String(anchor.title);
    if (property == "outerHTML") return String(anchor.outerHtml);
    // Both innerHTML and textContent answer the markup between the anchor's tags.
    return String(InnerHtml(anchor.outerHtml));
  }
  return ScriptValue{};
}

namespace {

// Only the latest 4096 stored values stay readable; older handles read as undefined.
constexpr size_t kRingSize = 4096;

struct ValueRing {
  std::mutex lock;
  std::vector<ScriptValue> values = std::vector<ScriptValue>(kRingSize);
  std::vector<jsValue> serials = std::vector<jsValue>(kRingSize, 0);
  // Serials start at 1, and unused slots hold serial 0, so no handle ever matches an empty slot.
  jsValue next = 1;
};

ValueRing& Ring() {
  static ValueRing ring;
  return ring;
}

}  // namespace

jsValue StoreValue(const ScriptValue& value) {
  ValueRing& ring = Ring();
  std::lock_guard<std::mutex> hold(ring.lock);
  jsValue serial = ring.next++;
  // Serial 4097 reuses slot 1, evicting serial 1.
  size_t slot = static_cast<size_t>(serial % kRingSize);
  // A fresh copy moved in: assigning over the slot would keep the largest text it
  // ever held, and every slot would end at the size of the largest page read.
  ring.values[slot] = ScriptValue(value);
  ring.serials[slot] = serial;
  return serial;
}

ScriptValue LookupValue(jsValue value) {
  // A zero or negative handle is never stored, so it reads as undefined without taking the lock.
  if (value <= 0) return ScriptValue{};
  ValueRing& ring = Ring();
  std::lock_guard<std::mutex> hold(ring.lock);
  size_t slot = static_cast<size_t>(value % kRingSize);
  // Example: after serial 4097 is stored, looking up 1 finds 4097 in slot 1 and gives undefined.
  if (ring.serials[slot] != value) return ScriptValue{};
  return ring.values[slot];
}

}  // namespace scripted
