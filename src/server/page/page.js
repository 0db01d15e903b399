// The lookup page: type-ahead from /api/suggest, answers from /api/define, the address bar as
// the permalink (/?q=word&db=name). Every text from the server is data: it is put in the page
// with textContent, never parsed as markup.
"use strict";

(() => {
  const form = document.getElementById("search");
  const input = document.getElementById("q");
  const list = document.getElementById("suggestions");
  const select = document.getElementById("db");
  const status = document.getElementById("status");
  const results = document.getElementById("results");
  const DEBOUNCE_MS = 120;
  let timer = 0;
  let suggestSeq = 0;
  let lookupSeq = 0;
  let active = -1;

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function permalink(word, db) {
    const params = new URLSearchParams();
    params.set("q", word);
    if (db && db !== "*") params.set("db", db);
    return "/?" + params.toString();
  }

  async function getJson(path, params) {
    const response = await fetch(path + "?" + new URLSearchParams(params).toString());
    const body = await response.json();
    if (!response.ok) throw new Error(body.message || "error " + response.status);
    return body;
  }

  // ---- the type-ahead list ----

  function closeList() {
    list.hidden = true;
    list.replaceChildren();
    active = -1;
    input.setAttribute("aria-expanded", "false");
    input.removeAttribute("aria-activedescendant");
  }

  function mark(index) {
    const items = list.children;
    if (active >= 0 && items[active]) items[active].setAttribute("aria-selected", "false");
    active = index;
    if (active >= 0 && items[active]) {
      items[active].setAttribute("aria-selected", "true");
      input.setAttribute("aria-activedescendant", items[active].id);
      items[active].scrollIntoView({ block: "nearest" });
    } else {
      input.removeAttribute("aria-activedescendant");
    }
  }

  function showSuggestions(words) {
    closeList();
    if (words.length === 0) return;
    words.forEach((word, i) => {
      const item = el("li", "", word);
      item.id = "suggestion-" + i;
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", "false");
      // mousedown, not click: the input keeps its focus.
      item.addEventListener("mousedown", (event) => {
        event.preventDefault();
        choose(word);
      });
      list.appendChild(item);
    });
    list.hidden = false;
    input.setAttribute("aria-expanded", "true");
  }

  async function suggest() {
    const prefix = input.value.trim();
    const seq = ++suggestSeq;
    if (prefix === "") {
      closeList();
      return;
    }
    try {
      const body = await getJson("/api/suggest", { prefix, db: select.value, limit: 8 });
      if (seq !== suggestSeq || document.activeElement !== input) return;
      showSuggestions(body.suggestions.map((s) => s.headword));
    } catch (error) {
      if (seq === suggestSeq) closeList();
    }
  }

  function choose(word) {
    input.value = word;
    closeList();
    go(word, select.value);
  }

  input.addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(suggest, DEBOUNCE_MS);
  });
  input.addEventListener("keydown", (event) => {
    const count = list.hidden ? 0 : list.children.length;
    if (event.key === "ArrowDown" && count > 0) {
      event.preventDefault();
      mark((active + 1) % count);
    } else if (event.key === "ArrowUp" && count > 0) {
      event.preventDefault();
      mark(active <= 0 ? count - 1 : active - 1);
    } else if (event.key === "Enter" && active >= 0 && count > 0) {
      event.preventDefault();
      choose(list.children[active].textContent);
    } else if (event.key === "Escape" && count > 0) {
      event.preventDefault();
      closeList();
    }
  });
  input.addEventListener("blur", () => setTimeout(closeList, 0));

  // ---- answers ----

  function showAnswer(body) {
    results.replaceChildren();
    if (body.found) {
      status.textContent =
        body.definitions.length === 1 ? "1 definition" : body.definitions.length + " definitions";
      // An answer by base forms says which, as qlread and DICT do: showing "mouse" for "mice".
      const bases = [
        ...new Set(body.definitions.filter((d) => d.match === "inflected").map((d) => d.headword)),
      ];
      if (bases.length > 0)
        status.textContent +=
          ", showing " + bases.map((b) => "\u201c" + b + "\u201d").join(", ") +
          " for \u201c" + body.word + "\u201d";
      let section = null;
      let current = null;
      for (const definition of body.definitions) {
        if (definition.db !== current) {
          current = definition.db;
          section = el("section", "database");
          section.appendChild(el("h2", "", definition.title || definition.db));
          results.appendChild(section);
        }
        const entry = el("article", "entry");
        const heading = el("h3", "", definition.label || definition.headword);
        if (definition.match !== "exact")
          heading.appendChild(el("span", "how", "(" + definition.match + ")"));
        entry.appendChild(heading);
        // pre-wrap in the style sheet shows the definition's line breaks.
        entry.appendChild(el("p", "definition", definition.text));
        section.appendChild(entry);
      }
      return;
    }
    status.textContent = "No entry for \u201c" + body.word + "\u201d.";
    if (body.suggestions.length > 0) {
      const paragraph = el("p", "didyoumean", "Did you mean: ");
      for (const suggestion of body.suggestions) {
        const link = el("a", "", suggestion.headword);
        link.href = permalink(suggestion.headword, select.value);
        link.addEventListener("click", (event) => {
          event.preventDefault();
          input.value = suggestion.headword;
          go(suggestion.headword, select.value);
        });
        paragraph.appendChild(link);
      }
      results.appendChild(paragraph);
    }
  }

  async function lookUp(word, db) {
    const seq = ++lookupSeq;
    status.textContent = "Looking up\u2026";
    try {
      const body = await getJson("/api/define", { word, db });
      if (seq === lookupSeq) showAnswer(body);
    } catch (error) {
      if (seq === lookupSeq) {
        results.replaceChildren();
        status.textContent = "Cannot look it up: " + error.message;
      }
    }
  }

  function go(word, db) {
    if (word.trim() === "") return;
    const address = permalink(word, db);
    if (location.pathname + location.search !== address) history.pushState(null, "", address);
    document.title = word + " \u2013 Quillory";
    lookUp(word, db);
  }

  function fromAddress() {
    const params = new URLSearchParams(location.search);
    const word = params.get("q") || "";
    const db = params.get("db") || "*";
    if ([...select.options].some((option) => option.value === db)) select.value = db;
    input.value = word;
    if (word.trim() !== "") {
      document.title = word + " \u2013 Quillory";
      lookUp(word, select.value);
    } else {
      results.replaceChildren();
      status.textContent = "";
    }
  }

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    clearTimeout(timer);
    ++suggestSeq;
    closeList();
    go(input.value, select.value);
  });
  select.addEventListener("change", () => {
    if (input.value.trim() !== "") go(input.value, select.value);
  });
  window.addEventListener("popstate", fromAddress);

  async function start() {
    try {
      const body = await getJson("/api/databases", {});
      for (const database of body.databases) {
        const option = el("option", "", database.title || database.name);
        option.value = database.name;
        select.appendChild(option);
      }
    } catch (error) {
      status.textContent = "Cannot list the dictionaries: " + error.message;
    }
    fromAddress();
    document.body.dataset.ready = "true";
  }
  start();
})();
