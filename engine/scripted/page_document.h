// A fixture page as the scripted engine understands it: its anchors (href resolved
// against the page URL, title, outer HTML), its title, the alerts of its inline
// scripts and the whole page's outer HTML. Enough HTML for the script shapes the
// program runs, not a parser of the language.
#pragma once

#include <string>
#include <vector>

namespace scripted {

struct Anchor {
  std::string href;  // resolved; empty when the anchor has no href attribute
  std::string title;
  std::string outerHtml;
};

struct PageDocument {
  std::string url = "about:blank";
  std::string html;
  bool hasTitle = false;
  std::string title;
  std::vector<Anchor> anchors;
  std::vector<std::string> alerts;  // texts of alert('...') calls in inline scripts
  std::string outerHtml;            // of the html element

  static PageDocument Parse(const std::string& url, const std::string& html);
};

// Resolves reference against base as a browser does for the common forms: absolute
// URLs, scheme-relative, host-relative, query, fragment and path-relative references.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// The value of attribute name in the start tag tag ("<a href=... >"); found tells
// whether the attribute is present. Entities &amp; &lt; &gt; &quot; &#39; decoded.
std::string AttributeValue(const std::string& tag, const std::string& name, bool* found);

}  // namespace scripted
