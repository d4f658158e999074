/*
 * Builds the app's local pages as HTML strings. local_page is the common frame; offline_page and
 * certificate_page fill it with their texts, and escape_html makes plain text fit for the markup
 * around it. The offline page adds a script that changes the countdown text and starts no load.
 */
#include "app/webview/offline_page.h"

#include "platform/url_origin.h"

namespace zelk {

// Reads the input once and appends to a separate string, so the "&" of a reference just written is
// not escaped again. The bytes of a multi-byte UTF-8 character match no case and pass unchanged.
// The reserved size is a lower bound, since references are longer than the character they replace.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text from outside must not arrive through heading_html or after_button, which go in raw. The
// #next style belongs to the paragraph that offline_page passes in after_button, so the two ids
// must stay the same.
std::string local_page(std::string_view title, std::string_view heading_html, std::string_view text,
                       std::string_view retry_url, std::string_view after_button) {
  return std::string(
             "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>") +
         escape_html(title) +
         "</title><style>"
         "body{font-family:sans-serif;background:#f4f4f6;color:#222;display:flex;align-items:center;"
         "justify-content:center;height:100vh;margin:0}"
         "main{max-width:32em;padding:2em;text-align:center}"
         // In a narrow window the heading breaks before its last words, never inside them.
         "h1{text-wrap:balance}h1 span{white-space:nowrap}"
         "a.retry{display:inline-block;margin:1em 0;padding:.6em 1.4em;border-radius:.3em;background:#3a5bd9;"
         "color:#fff;text-decoration:none;font-weight:bold}"
         "#next{color:#666}</style></head><body><main><h1>" +
         std::string(heading_html) + "</h1><p>" + escape_html(text) + "</p><a class=\"retry\" id=\"retry\" href=\"" +
         escape_html(retry_url) + "\">" + offline_retry_label + "</a>" + std::string(after_button) +
         "</main></body></html>";
}

// The delay is an integer, so it can go into the script unescaped. With 2 s the text counts "2
// Sekunden", then "1 Sekunde", and at 0 changes to the trying text and ends the interval. show()
// runs once before the interval, or the paragraph would stay empty for the first second.
std::string offline_page(std::string_view url, std::chrono::seconds next_try) {
  // The countdown only shows the time; the app's own timer makes the try when it runs out.
  return local_page("ZelkVoice – keine Verbindung", "Keine Verbindung <span>zum Dienst</span>",
                    "ZelkVoice kann den Sprachchat gerade nicht erreichen. Vielleicht ist das Netzwerk noch nicht "
                    "bereit oder der Dienst ist vorübergehend gestört. ZelkVoice versucht es von selbst weiter.",
                    url,
                    "<p id=\"next\"></p><script>"
                    "(function(){var left=" +
                        std::to_string(next_try.count()) +
                        ";var next=document.getElementById('next');"
                        "function show(){next.textContent=left>0?'Nächster Versuch in '+left+(left===1?' Sekunde':"
                        "' Sekunden'):'Verbindung wird versucht …';}"
                        "show();var timer=setInterval(function(){left-=1;show();if(left<=0)clearInterval(timer);},"
                        "1000);})();</script>");
}

// Returns plain, unescaped text; certificate_page relies on local_page to escape it, and any other
// use in markup has to do the same.
std::string certificate_text(std::string_view host) {
  return "Die Verbindung zu " + std::string(host) +
         " ist nicht sicher: das Zertifikat des Servers ist ungültig. ZelkVoice öffnet diese Seite deshalb nicht.";
}

// The text names just the host, while the button keeps the full address. The empty last argument
// leaves out the countdown, as load_failed starts no timer for this page.
std::string certificate_page(std::string_view url) {
  // Nothing on it goes on to the page: its one button tries the address again, and a certificate
  // the engine still distrusts brings this page back.
  return local_page("ZelkVoice – unsichere Verbindung", "Unsichere <span>Verbindung</span>",
                    certificate_text(platform::url_host(url)), url, "");
}

}  // namespace zelk
