#include "app/webview/page_bridge.h"

namespace zelk {
namespace {

// As a single-quoted script string: letters and digits stay, everything else is a \xNN escape.
std::string quoted(const std::string& text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    }
  }
  return out + "'";
}

}  // namespace

std::string page_bridge_script(const platform::BridgeTransport& transport) {
  // The transport is read once, at document start, before any of the page's scripts could replace it.
  return "(function(){if(window.top!==window)return;var p;try{p=" + transport.post_function +
         ";}catch(e){return;}if(typeof p!=='function')return;var t=" + quoted(transport.prefix) +
         ";var ipc=Object.freeze({postMessage:function(m){if(typeof m==='string')p(t+m);}});"
         "Object.defineProperty(window,'ipc',{value:ipc,writable:false,configurable:false,enumerable:true});})();";
}

}  // namespace zelk
