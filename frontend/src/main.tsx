import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Root } from "./app/Root";
import { preloadStoredLanguage } from "./i18n/I18nProvider";
import "./styles/index.css";

const mount = document.getElementById("root");
if (mount) {
  void preloadStoredLanguage().then(() =>
    createRoot(mount).render(
      <StrictMode>
        <Root />
      </StrictMode>,
    ),
  );
}
