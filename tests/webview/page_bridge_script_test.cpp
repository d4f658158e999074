// The page's message bridge run as a page runs it (in node, over stand-in windows that record what
// reaches the app): only the top frame gets window.ipc, it cannot be replaced, only texts pass,
// each behind the transport's prefix, and no prefix can break out of its string.
#include "app/webview/page_bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

// What the probe saw, as its one JSON line.
std::string observe(const platform::BridgeTransport& transport) {
  testing::TempFolder folder;
  const std::filesystem::path script = folder.path() / "bridge.js";
  std::ofstream(script) << page_bridge_script(transport);
  return testing::command_output("node '" ZELK_TEST_SOURCE_DIR "/page_bridge_probe.js' '" + script.string() + "' 2>&1");
}

// As JSON.stringify writes the strings used here.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(PageBridgeScript, BehavesAlikeOverEachTransportAndKeepsEveryPrefixLiteral) {
  if (testing::command_output("command -v node").empty()) GTEST_SKIP() << "node is not installed";
  const struct {
    const char* name;
    platform::BridgeTransport transport;
  } cases[] = {
      {"WebView2's", {"window.chrome.webview.postMessage.bind(window.chrome.webview)", ""}},
      {"WebKitGTK's with its prefix",
       {"window.webkit.messageHandlers.zelk.postMessage.bind(window.webkit.messageHandlers.zelk)", "a1b2"}},
      {"a prefix that would end the string",
       {"window.chrome.webview.postMessage.bind(window.chrome.webview)", "x';globalThis.injected=1;//\\"}},
      {"a prefix with a line break and a closing script tag",
       {"window.chrome.webview.postMessage.bind(window.chrome.webview)", "\n</script>"}},
  };
  for (const auto& row : cases) {
    const std::string& prefix = row.transport.prefix;
    const std::string expected =
        "{\"posted\":[" + json_string(prefix + "hello") + "," + json_string(prefix + "after the page's change") +
        "],\"threw\":false,\"ipc_stays\":true,\"post_stays\":true,\"enumerable\":true,\"frame_has_ipc\":false,"
        "\"bare_has_ipc\":false,\"injected\":false}\n";
    EXPECT_EQ(observe(row.transport), expected) << row.name;
  }
}

}  // namespace
}  // namespace zelk
