#pragma once
#include "framework/app.hpp"
#include "webview/webview.hpp"

namespace quorvel::downloads {

// The download handler of window `main`: called on the event-loop thread for
// every download event; lets every download go on.
bool handle_webview_download(const framework::AppHandle& app, webview::DownloadRequested& requested);
void handle_webview_download_finished(const framework::AppHandle& app, const webview::DownloadFinished& finished);

}  // namespace quorvel::downloads
