// The JavaScript check (ctest's lint_javascript): the page's scripts, which run in the browser,
// and the page tests' driver, which runs in Node. ESLint's recommended rules; the modules come
// from this folder's package.json (scripts/install-deps.sh installs them). Run from the source
// folder: tests/web/node_modules/.bin/eslint -c tests/web/eslint.config.js
const js = require("@eslint/js");
const globals = require("globals");

// The presenter shares the page with the Emscripten loader, whose run-time helpers it calls.
const emscripten = Object.fromEntries(
  ["FS", "ENV", "HEAPU8", "HEAP32", "lengthBytesUTF8", "stringToUTF8", "UTF8ToString"].map((name) => [name, "readonly"]));

module.exports = [
  {
    files: ["src/platform/web/page/**/*.js"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "script", globals: { ...globals.browser, ...emscripten } },
  },
  {
    files: ["tests/web/*.js"],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: "commonjs", globals: { ...globals.node } },
  },
];
