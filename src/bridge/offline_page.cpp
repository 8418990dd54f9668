/*
 * Builds the HTML that a window shows while its own page cannot load. offline_page_html joins
 * fixed markup and styles with the escaped texts, then adds a small script that carries on the
 * countdown inside the page. The wording in retry_text and in that script must stay the same,
 * because the script overwrites the first text after one second. The functions keep no state and
 * only return strings.
 */
#include "bridge/offline_page.hpp"

#include "platform/page_loads.hpp"

namespace kestrune::bridge {

namespace {

// Quotes are escaped along with the markup characters, so the result fits both element text and a
// quoted attribute: a "b" & c becomes a &quot;b&quot; &amp; c. Other bytes pass through unchanged,
// which keeps UTF-8 sequences whole.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string retry_text(std::int64_t seconds) {
    if (seconds <= 0) return "Trying again now\u2026";
    return "Trying again in " + std::to_string(seconds) + " s";
}

// rem and em throughout, a column that wraps: the page reflows at any zoom.
constexpr const char* style = R"(
:root { color-scheme: dark; }
html, body { margin: 0; height: 100%; }
body { background: #1c1d21; color: #e8e9ed; font: 1rem/1.5 system-ui, sans-serif;
       display: flex; align-items: center; justify-content: center; }
main { max-width: 32rem; padding: 2rem; text-align: center; overflow-wrap: anywhere; }
.brand { display: flex; align-items: center; justify-content: center; gap: 0.6rem;
         font-size: 1.1rem; font-weight: 600; color: #b8bac4; margin-bottom: 1.5rem; }
.brand img { width: 2.5rem; height: 2.5rem; }
h1 { font-size: 1.4rem; font-weight: 600; margin: 0 0 0.5rem; }
.error { color: #a3a6b3; margin: 0 0 1.5rem; }
.when { color: #a3a6b3; margin: 0 0 1rem; }
a.button { display: inline-block; padding: 0.5rem 1.25rem; border-radius: 0.4rem; background: #3d6bdb;
           color: #fff; text-decoration: none; font-weight: 600; }
a.button:hover, a.button:focus { background: #5580e6; outline: 0.15rem solid #9db5f0; }
)";

}  // namespace

// The label becomes the host part of the URL as it stands, without escaping, so it must be usable
// there.
std::string offline_page_url(const std::string& label) {
    return std::string(platform::offline_page_scheme) + "://" + label + "/";
}

// Returns plain text. offline_page_html escapes the whole sentence, so escaping the name or host
// beforehand would show the entities to the user.
std::string unreachable_sentence(const OfflinePageText& text) {
    return text.product_name + " can\u2019t reach " + text.host + ".";
}

std::string offline_page_html(const OfflinePageText& text) {
    // A negative wait counts as 0, so that the attribute and the visible text start from the same
    // number.
    const std::int64_t seconds = text.retry_in_seconds < 0 ? 0 : text.retry_in_seconds;
    std::string html;
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
    html += "<title>" + escape_html(text.product_name) + "</title><style>";
    html += style;
    html += "</style></head><body><main>";
    // If the icon cannot be loaded, the image removes itself and leaves no broken picture beside
    // the name.
    html += "<div class=\"brand\"><img src=\"" + std::string(offline_icon_path) +
            "\" alt=\"\" onerror=\"this.remove()\"><span>" + escape_html(text.product_name) + "</span></div>";
    html += "<h1 id=\"sentence\">" + escape_html(unreachable_sentence(text)) + "</h1>";
    html += "<p class=\"error\" id=\"error\">" + escape_html(text.error) + "</p>";
    // The script takes its start from data-seconds rather than from the sentence. With 8, the page
    // first says "Trying again in 8 s" and a second later 7.
    html += "<p class=\"when\" id=\"when\" data-seconds=\"" + std::to_string(seconds) + "\">" +
            escape_html(retry_text(seconds)) + "</p>";
    // An ordinary link, so the button works even if the script does not run.
    html += "<a class=\"button\" id=\"retry\" href=\"" + std::string(offline_retry_path) + "\">Try again</a>";
    html += "</main><script>\n";
    // The countdown; the shell reloads the page itself when the time comes.
    html +=
        "(function () {\n"
        "  var when = document.getElementById('when');\n"
        "  var left = parseInt(when.dataset.seconds, 10);\n"
        "  setInterval(function () {\n"
        "    left = Math.max(0, left - 1);\n"
        "    when.textContent = left > 0 ? 'Trying again in ' + left + ' s' : 'Trying again now\\u2026';\n"
        "  }, 1000);\n"
        "})();\n";
    html += "</script></body></html>\n";
    return html;
}

}  // namespace kestrune::bridge
