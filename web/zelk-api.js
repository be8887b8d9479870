// Calls into a ZELK module (zelk.js) with text arguments, for the page, its
// worker and node alike. Texts travel through the module's heap, so a long
// line never lands on its small stack.
(function (root) {
  'use strict';

  function withText(mod, text, use) {
    const size = mod.lengthBytesUTF8(text);
    const at = mod._malloc(size + 1);
    if (!at) throw new Error('the engine has no memory for a text of ' + size + ' bytes');
    try {
      mod.stringToUTF8(text, at, size + 1);
      return use(at, size);
    } finally {
      mod._free(at);
    }
  }

  const api = {
    // UCI lines in; the replies come out through the module's print. false
    // once "quit" has ended the engine.
    uci(mod, text) {
      return withText(mod, String(text), (at, size) => mod._zelk_uci(at, size)) !== 0;
    },
    // A game ("startpos moves e2e4", "fen FEN moves ..."): its moves in SAN,
    // the FEN reached, check and mate, and the legal moves as [uci, san].
    game(mod, line) {
      return JSON.parse(withText(mod, String(line), (at) => mod.UTF8ToString(mod._zelk_game(at))));
    },
  };

  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.ZelkApi = api;
})(typeof self !== 'undefined' ? self : this);
