export function YouTubeLoginViewer() {
  return (
    <main className="stack" style={{ padding: 24 }} data-testid="page-youtube-login">
      <div className="empty-state">
        <h1 className="font-heading text-xl">YouTube login</h1>
      </div>
    </main>
  );
}
