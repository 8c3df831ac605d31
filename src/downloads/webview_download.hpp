#pragma once
#include "framework/app.hpp"
#include "webview/webview.hpp"

namespace quorvel::downloads {

// The download handler of window `main`, called on the event-loop thread.
// A requested download is redirected into the chosen download folder, or
// without one into the web view's own folder (created when missing), under a
// name nothing uses (on disk or by another download in flight). Without the
// folder state, as in the update helper, the web view's own destination
// stays. A download for which no free name is left fails, with the reason
// in the shell log; every other download goes on.
bool handle_webview_download(const framework::AppHandle& app, webview::DownloadRequested& requested);

// A finished download, successful or not: `download-finished` to the page.
void handle_webview_download_finished(const framework::AppHandle& app, const webview::DownloadFinished& finished);

// The event payload: url, path ("" when none), success, in that order.
nlohmann::ordered_json download_finished_payload(const webview::DownloadFinished& finished);

}  // namespace quorvel::downloads
