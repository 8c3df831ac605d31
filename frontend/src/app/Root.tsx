// Until the application frame lands, the root shows the product name so the
// shell and its tests can see the page came up.
export function Root() {
  return (
    <main className="app-placeholder" data-testid="app-root">
      <h1>Quorvel</h1>
    </main>
  );
}
