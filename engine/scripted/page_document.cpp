/*
 * Builds a PageDocument from a URL and raw HTML by plain string scanning, with no element tree.
 * Parse reads the first title element, walks every `<a` start tag to collect anchors, gathers
 * alert texts from script elements, and cuts out the html element's markup. Case-insensitive
 * searches go through FindNoCase with an already lowercased needle. Anchor attributes come from
 * AttributeValue, which decodes a fixed set of entities. Each href is then resolved against the
 * page URL by ResolveUrl, which also collapses dot segments.
 */
#include "page_document.h"

#include <algorithm>
#include <cctype>

namespace scripted {

namespace {

// Works on a copy, byte by byte, going through unsigned char so that bytes above 127 never reach
// tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Only haystack bytes are folded, so the needle must already be lowercase. An empty needle matches
// at from itself. A from past the end gives npos, because the loop bound keeps every compared
// index inside haystack.
size_t FindNoCase(const std::string& haystack, const std::string& lowerNeedle, size_t from) {
  if (lowerNeedle.empty()) return from;
  for (size_t i = from; i + lowerNeedle.size() <= haystack.size(); ++i) {
    size_t k = 0;
    while (k < lowerNeedle.size() &&
           std::tolower(static_cast<unsigned char>(haystack[i + k])) == static_cast<unsigned char>(lowerNeedle[k]))
      ++k;
    if (k == lowerNeedle.size()) return i;
  }
  return std::string::npos;
}

// One left-to-right pass over the six listed entities. Any other '&' sequence is copied unchanged,
// and output is never rescanned, so "&amp;lt;" becomes "&lt;", not "<". &nbsp; becomes the UTF-8
// bytes of a no-break space.
std::string DecodeEntities(const std::string& text) {
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, value] : kEntities) {
        size_t length = std::char_traits<char>::length(entity);
        if (text.compare(i, length, entity) == 0) {
          out += value;
          i += length;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// Also used by InlineAlerts to tell a bare alert( from one that ends a longer identifier.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':'; }

// Strips only space, tab, CR and LF; input made only of these gives an empty string.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// alert('text') and alert("text") calls inside <script> elements.
std::vector<std::string> InlineAlerts(const std::string& html) {
  // Each script body runs from the '>' of its start tag to the next "</script", or to the end of
  // html when unclosed. An alert( preceded by neither '.' nor a name character and followed at
  // once by a quote yields the text up to the next identical quote, without handling escapes. For
  // example, `x.alert('a'); alert("b")` gives only "b".
  std::vector<std::string> alerts;
  size_t at = 0;
  while ((at = FindNoCase(html, "<script", at)) != std::string::npos) {
    size_t open = html.find('>', at);
    if (open == std::string::npos) break;
    size_t close = FindNoCase(html, "</script", open);
    std::string body = html.substr(open + 1, (close == std::string::npos ? html.size() : close) - open - 1);
    size_t call = 0;
    while ((call = body.find("alert(", call)) != std::string::npos) {
      bool member = call > 0 && (body[call - 1] == '.' || IsNameChar(body[call - 1]));
      size_t quote = call + 6;
      // Advancing past "alert(" before any continue keeps a skipped match from being found again
      // forever.
      call = quote;
      if (member || quote >= body.size() || (body[quote] != '\'' && body[quote] != '"')) continue;
      size_t end = body.find(body[quote], quote + 1);
      // An unterminated string ends the scan of this script body only; the outer loop goes on to
      // the next script.
      if (end == std::string::npos) break;
      alerts.push_back(body.substr(quote + 1, end - quote - 1));
      // Resuming at the closing quote means an alert( written inside a quoted text is not picked
      // up.
      call = end;
    }
    if (close == std::string::npos) break;
    // Starting past the '<' of the closing tag moves the search on to the next script element.
    at = close + 1;
  }
  return alerts;
}

}  // namespace

// found must be non-null, and tag starts with '<', so index 0 is skipped. Attributes are read in
// order: the name ends at whitespace, '=' or '>'. The value is either quoted, running to the
// matching quote or to the end of the tag, or unquoted, running to whitespace or '>'. Names
// compare lowercased and the first match wins. An attribute without '=' is found with an empty
// value. For `<a HREF=x title='A &amp; B'>`, asking for "title" gives "A & B".
std::string AttributeValue(const std::string& tag, const std::string& name, bool* found) {
  *found = false;
  std::string lowerName = Lower(name);
  size_t i = 1;
  while (i < tag.size() && IsNameChar(tag[i])) ++i;  // the tag name
  while (i < tag.size()) {
    while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/')) ++i;
    if (i >= tag.size() || tag[i] == '>') break;
    size_t nameStart = i;
    while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' && tag[i] != '>')
      ++i;
    std::string attribute = Lower(tag.substr(nameStart, i - nameStart));
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    std::string value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        char quote = tag[i++];
        size_t end = tag.find(quote, i);
        if (end == std::string::npos) end = tag.size();
        value = tag.substr(i, end - i);
        // With no closing quote, i lands past the end; every loop checks i < tag.size(), so
        // parsing simply stops.
        i = end + 1;
      } else {
        size_t start = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '>') ++i;
        value = tag.substr(start, i - start);
      }
    }
    if (attribute == lowerName) {
      *found = true;
      return DecodeEntities(value);
    }
  }
  return {};
}

// The result is built from pieces of base: scheme (with its colon), origin (scheme and host) and
// the URL without query or fragment. The reference form then picks which piece it is appended to.
std::string ResolveUrl(const std::string& base, const std::string& rawReference) {
  std::string reference = Trim(rawReference);
  // An absolute reference has a scheme: letters, digits, + - . then ':'.
  size_t colon = reference.find(':');
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(reference[0]))) {
    bool scheme = true;
    for (size_t i = 0; i < colon; ++i) {
      char c = reference[i];
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') scheme = false;
    }
    if (scheme) return reference;
  }
  size_t schemeEnd = base.find("://");
  // A base without "://", such as the default "about:blank", gives back the trimmed reference as
  // is.
  if (schemeEnd == std::string::npos) return reference;
  std::string scheme = base.substr(0, schemeEnd + 1);  // "http:"
  size_t pathStart = base.find('/', schemeEnd + 3);
  std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  size_t queryOrFragment = base.find_first_of("?#", schemeEnd + 3);
  std::string withoutQuery = queryOrFragment == std::string::npos ? base : base.substr(0, queryOrFragment);
  if (pathStart == std::string::npos || (queryOrFragment != std::string::npos && queryOrFragment < pathStart)) {
    origin = withoutQuery;
    withoutQuery = origin + "/";
  }
  // An empty reference resolves to the base without its fragment.
  if (reference.empty()) {
    size_t fragment = base.find('#');
    return fragment == std::string::npos ? base : base.substr(0, fragment);
  }
  if (reference.rfind("//", 0) == 0) return scheme + reference;
  if (reference[0] == '/') return origin + reference;
  if (reference[0] == '?') return withoutQuery + reference;
  if (reference[0] == '#') {
    size_t fragment = base.find('#');
    return (fragment == std::string::npos ? base : base.substr(0, fragment)) + reference;
  }
  std::string directory = withoutQuery.substr(0, withoutQuery.rfind('/') + 1);
  std::string joined = directory + reference;
  // Remove "./" and "name/../" segments of the path.
  std::string path = joined.substr(origin.size());
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    bool last = slash == std::string::npos;
    if (segment == "..") {
      // Keeping the leading empty segment stops ".." from climbing above the root, so "/../x"
      // gives "/x".
      if (segments.size() > 1) segments.pop_back();
      // A trailing "." or ".." leaves an empty last segment, so the result ends in '/': "/a/b/.."
      // gives "/a/".
      if (last) segments.push_back("");
    } else if (segment == ".") {
      if (last) segments.push_back("");
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string normalised;
  for (size_t i = 0; i < segments.size(); ++i) normalised += (i == 0 ? "" : "/") + segments[i];
  return origin + normalised;
}

PageDocument PageDocument::Parse(const std::string& url, const std::string& html) {
  PageDocument document;
  document.url = url;
  document.html = html;

  // The title is set only when the first title element is closed; its text is decoded, then
  // trimmed.
  size_t titleAt = FindNoCase(html, "<title", 0);
  if (titleAt != std::string::npos) {
    size_t open = html.find('>', titleAt);
    size_t close = open == std::string::npos ? std::string::npos : FindNoCase(html, "</title", open);
    if (close != std::string::npos) {
      document.hasTitle = true;
      document.title = Trim(DecodeEntities(html.substr(open + 1, close - open - 1)));
    }
  }

  size_t at = 0;
  while ((at = FindNoCase(html, "<a", at)) != std::string::npos) {
    // Only "<a" followed by whitespace or '>' counts, so tags such as <abbr> or <area> are
    // skipped. At the very end of the text, '\0' fails both tests.
    char next = at + 2 < html.size() ? html[at + 2] : '\0';
    if (!std::isspace(static_cast<unsigned char>(next)) && next != '>') {
      at += 2;
      continue;
    }
    size_t tagEnd = html.find('>', at);
    if (tagEnd == std::string::npos) break;
    std::string tag = html.substr(at, tagEnd - at + 1);
    // The outer HTML runs to the next "</a>" after the start tag; without one, it is the start tag
    // alone. Scanning resumes after it.
    size_t close = FindNoCase(html, "</a>", tagEnd);
    size_t end = close == std::string::npos ? tagEnd + 1 : close + 4;
    Anchor anchor;
    anchor.outerHtml = html.substr(at, end - at);
    bool found = false;
    std::string href = AttributeValue(tag, "href", &found);
    // A present but empty href resolves to the page URL without its fragment.
    if (found) anchor.href = ResolveUrl(url, href);
    // Reusing found is harmless here; an absent title leaves the empty string.
    anchor.title = AttributeValue(tag, "title", &found);
    document.anchors.push_back(std::move(anchor));
    at = end;
  }

  document.alerts = InlineAlerts(html);

  // Runs from the first "<html" to the end of the last "</html>" (7 characters). Without a closing
  // tag it runs to the end of the text. With no html tag at all, the whole text is wrapped in a
  // minimal skeleton.
  size_t htmlAt = FindNoCase(html, "<html", 0);
  if (htmlAt != std::string::npos) {
    size_t last = std::string::npos;
    for (size_t found = FindNoCase(html, "</html>", htmlAt); found != std::string::npos;
         found = FindNoCase(html, "</html>", found + 1))
      last = found;
    document.outerHtml = html.substr(htmlAt, last == std::string::npos ? std::string::npos : last + 7 - htmlAt);
  } else {
    document.outerHtml = "<html><head></head><body>" + html + "</body></html>";
  }
  return document;
}

}  // namespace scripted
