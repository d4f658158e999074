// The page's message bridge as both engines get it: their transport, the top frame only, and a
// prefix that cannot end the string it stands in.
#include "app/webview/page_bridge.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(PageBridgeScript, FreezesWindowIpcOverTheGivenTransport) {
  struct Case {
    platform::BridgeTransport transport;
    const char* reads;
    const char* prefix;
  };
  const Case cases[] = {
      {{"window.chrome.webview.postMessage.bind(window.chrome.webview)", ""},
       "try{p=window.chrome.webview.postMessage.bind(window.chrome.webview);}catch(e){return;}", "var t='';"},
      {{"window.webkit.messageHandlers.zelk.postMessage.bind(window.webkit.messageHandlers.zelk)", "a1b2"},
       "try{p=window.webkit.messageHandlers.zelk.postMessage.bind(window.webkit.messageHandlers.zelk);}", "var t='a1b2';"},
      // A prefix that would end the literal is escaped, byte by byte.
      {{"f", "x';alert(1);//\\"}, "try{p=f;}", "var t='x\\x27\\x3balert\\x281\\x29\\x3b\\x2f\\x2f\\x5c';"},
  };
  for (const Case& c : cases) {
    const std::string script = page_bridge_script(c.transport);
    EXPECT_EQ(script.rfind("(function(){if(window.top!==window)return;", 0), 0u) << script;
    EXPECT_NE(script.find(c.reads), std::string::npos) << script;
    EXPECT_NE(script.find(c.prefix), std::string::npos) << script;
    EXPECT_NE(script.find("if(typeof m==='string')p(t+m);"), std::string::npos) << script;
    EXPECT_NE(script.find("Object.freeze("), std::string::npos) << script;
    EXPECT_NE(script.find("{value:ipc,writable:false,configurable:false,enumerable:true}"), std::string::npos)
        << script;
  }
}

}  // namespace
}  // namespace zelk
