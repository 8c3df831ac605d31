import { SoftwareUpdate } from "../../src/pages/Settings/SoftwareUpdate";

// The software update tab on its own, for flows that do not need the
// Settings frame around it.
export function UpdateGallery() {
  return (
    <main style={{ padding: 24, maxWidth: 960 }} data-testid="gallery-update">
      <SoftwareUpdate setPageStatus={() => {}} setPageError={() => {}} />
    </main>
  );
}
