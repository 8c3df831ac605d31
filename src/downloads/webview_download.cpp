#include "downloads/webview_download.hpp"

namespace quorvel::downloads {

// Until the download folder handling lands, downloads keep the web view's
// own destination.
bool handle_webview_download(const framework::AppHandle&, webview::DownloadRequested&) { return true; }

void handle_webview_download_finished(const framework::AppHandle&, const webview::DownloadFinished&) {}

}  // namespace quorvel::downloads
