#include "app/webview/offline_page.h"

namespace zelk {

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

std::string offline_page(std::string_view url, std::chrono::seconds next_try) {
  // The countdown only shows the time; the app's own timer makes the try when it runs out.
  return std::string(
             "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\">"
             "<title>ZelkVoice – keine Verbindung</title><style>"
             "body{font-family:sans-serif;background:#f4f4f6;color:#222;display:flex;align-items:center;"
             "justify-content:center;height:100vh;margin:0}"
             "main{max-width:32em;padding:2em;text-align:center}"
             // In a narrow window the heading breaks before "zum Dienst", never before its last word.
             "h1{text-wrap:balance}h1 span{white-space:nowrap}"
             "a.retry{display:inline-block;margin:1em 0;padding:.6em 1.4em;border-radius:.3em;background:#3a5bd9;"
             "color:#fff;text-decoration:none;font-weight:bold}"
             "#next{color:#666}</style></head><body><main>"
             "<h1>Keine Verbindung <span>zum Dienst</span></h1>"
             "<p>ZelkVoice kann den Sprachchat gerade nicht erreichen. Vielleicht ist das Netzwerk noch nicht "
             "bereit oder der Dienst ist vorübergehend gestört. ZelkVoice versucht es von selbst weiter.</p>"
             "<a class=\"retry\" id=\"retry\" href=\"") +
         escape_html(url) + "\">" + offline_retry_label +
         "</a>"
         "<p id=\"next\"></p></main><script>"
         "(function(){var left=" +
         std::to_string(next_try.count()) +
         ";var next=document.getElementById('next');"
         "function show(){next.textContent=left>0?'Nächster Versuch in '+left+(left===1?' Sekunde':' Sekunden')"
         ":'Verbindung wird versucht …';}"
         "show();var timer=setInterval(function(){left-=1;show();if(left<=0)clearInterval(timer);},1000);})();"
         "</script></body></html>";
}

}  // namespace zelk
