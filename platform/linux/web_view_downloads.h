#pragma once
// WebKitGTK downloads into the home or download folder without asking, and a name that exists
// there makes it fail and remove the file it found. The app never downloads: attachments are
// refused at their response, and any download the engine still starts is cancelled at once.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace zelk::platform {

// Content-Disposition says "attachment": WebKit's default would make a download of it.
bool is_attachment(WebKitURIResponse* response);

// Refuses an attachment response in any frame; for the top-level document's own it calls
// `top_level_attachment` with the attachment's address. True when the decision has been made.
bool refuse_attachment(WebKitResponsePolicyDecision* decision,
                       const std::function<void(const std::string& url)>& top_level_attachment);

using DownloadHandler = std::function<void(const std::string& url, const std::string& document_url)>;

// Every download of `context` is cancelled as it starts, and its destination refused should it
// ask for one, so nothing is ever written. A link's download attribute starts one without a
// response decision and without naming its frame: the request's Referer is the only word on the
// document that asked, and when there is one it goes to `handler` with the address (the app
// decides whose documents count). `handler` must live as long as the context.
void cancel_every_download(WebKitWebContext* context, const DownloadHandler* handler);

}  // namespace zelk::platform
