// A portrait touch tablet gets the desktop layout shrunk to its width instead
// of the narrow layout; the application inside the frame is not the top
// window, so it renders normally there.
export function DesktopPreview() {
  return (
    <div className="desktop-preview">
      <iframe className="desktop-preview-frame" src={window.location.href} title="Quorvel desktop window" />
    </div>
  );
}
