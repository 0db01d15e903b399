// The lookup page: type-ahead from /api/suggest, answers from /api/define, full-text search
// from /api/search, the address bar as the permalink (/?q=word&db=name, /?text=words), recent
// lookups kept in this browser (localStorage). The server sends the page with the answer to
// its address already in it; the script takes over from there. Every text from the server is
// data: it is put in the page with textContent, never parsed as markup.
"use strict";

(() => {
  const form = document.getElementById("search");
  const input = document.getElementById("q");
  const list = document.getElementById("suggestions");
  const select = document.getElementById("db");
  const status = document.getElementById("status");
  const results = document.getElementById("results");
  const fulltext = document.getElementById("fulltext");
  const textInput = document.getElementById("text");
  const recent = document.getElementById("recent");
  const recentWords = document.getElementById("recent-words");
  const RECENT_KEY = "quillory.recent";
  const MOST_RECENT = 10;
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

  function permalink(word, db, key = "q") {
    const params = new URLSearchParams();
    params.set(key, word);
    if (db && db !== "*") params.set("db", db);
    return "/?" + params.toString();
  }

  // A link to a lookup of the page's own, followed in the page.
  function lookupLink(word, db) {
    const link = el("a", "", word);
    link.href = permalink(word, db);
    return link;
  }

  // ---- recent lookups, in this browser only ----

  function readRecent() {
    try {
      const list = JSON.parse(localStorage.getItem(RECENT_KEY) || "[]");
      return Array.isArray(list) ? list.filter((item) => typeof item.q === "string") : [];
    } catch (error) {
      return [];
    }
  }

  function showRecent() {
    const list = readRecent();
    recentWords.replaceChildren(...list.map((item) => lookupLink(item.q, item.db)));
    recent.hidden = list.length === 0;
  }

  function remember(word, db) {
    const list = readRecent().filter((item) => item.q !== word);
    list.unshift({ q: word, db });
    try {
      localStorage.setItem(RECENT_KEY, JSON.stringify(list.slice(0, MOST_RECENT)));
    } catch (error) {
      // Storage refused (private mode, full): the lookups are simply not kept.
    }
    showRecent();
  }

  document.getElementById("recent-clear").addEventListener("click", () => {
    try {
      localStorage.removeItem(RECENT_KEY);
    } catch (error) {
      // nothing kept, nothing to clear
    }
    showRecent();
  });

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
        // pre-wrap in the style sheet shows the definition's line breaks; cross-references
        // become links to their own lookups.
        const text = el("p", "definition");
        for (const part of definition.parts || [{ text: definition.text }]) {
          if (part.see !== undefined) {
            const link = lookupLink(part.see, select.value);
            link.className = "xref";
            text.appendChild(link);
          } else {
            text.appendChild(document.createTextNode(part.text));
          }
        }
        entry.appendChild(text);
        section.appendChild(entry);
      }
      return;
    }
    status.textContent = "No entry for \u201c" + body.word + "\u201d.";
    if (body.suggestions.length > 0) {
      const paragraph = el("p", "didyoumean", "Did you mean: ");
      for (const suggestion of body.suggestions) {
        paragraph.appendChild(lookupLink(suggestion.headword, select.value));
      }
      results.appendChild(paragraph);
    }
  }

  // Asks a route and shows its answer, unless a later question was asked meanwhile.
  async function ask(path, params, doing, failing, show) {
    const seq = ++lookupSeq;
    status.textContent = doing;
    try {
      const body = await getJson(path, params);
      if (seq === lookupSeq) show(body);
    } catch (error) {
      if (seq === lookupSeq) {
        results.replaceChildren();
        status.textContent = failing + error.message;
      }
    }
  }

  function lookUp(word, db) {
    ask("/api/define", { word, db }, "Looking up\u2026", "Cannot look it up: ", showAnswer);
  }

  function showHits(body) {
    results.replaceChildren();
    status.textContent =
      body.hits.length === 0
        ? "No definition holds \u201c" + body.text + "\u201d."
        : body.hits.length + (body.hits.length === 1 ? " entry" : " entries") +
          (body.truncated ? " (the first)" : "");
    const list = el("ul", "hits");
    for (const hit of body.hits) {
      const item = el("li");
      item.appendChild(lookupLink(hit.headword, select.value));
      item.appendChild(document.createTextNode(" "));
      item.appendChild(el("span", "line", hit.line));
      list.appendChild(item);
    }
    results.appendChild(list);
  }

  function searchText(text, db) {
    ask("/api/search", { text, db }, "Searching\u2026", "Cannot search: ", showHits);
  }

  function go(word, db) {
    if (word.trim() === "") return;
    const address = permalink(word, db);
    if (location.pathname + location.search !== address) history.pushState(null, "", address);
    document.title = word + " \u2013 Quillory";
    input.value = word;
    remember(word, db);
    lookUp(word, db);
  }

  // answered: the server put the answer to this address in the page already.
  function fromAddress(answered) {
    const params = new URLSearchParams(location.search);
    const word = params.get("q") || "";
    const text = params.get("text") || "";
    const db = params.get("db") || "*";
    if ([...select.options].some((option) => option.value === db)) select.value = db;
    input.value = word;
    textInput.value = word.trim() === "" ? text : "";
    if (word.trim() !== "") {
      document.title = word + " \u2013 Quillory";
      remember(word, select.value);
      if (answered !== "q") lookUp(word, select.value);
    } else if (text.trim() !== "") {
      if (answered !== "text") searchText(text, select.value);
    } else {
      results.replaceChildren();
      status.textContent = "";
    }
  }

  // Links to lookups (cross-references, suggestions, hits, recent words), the server's or the
  // script's, are followed in the page.
  document.addEventListener("click", (event) => {
    const link = event.target.closest("a[href^='/?q=']");
    if (!link || event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const params = new URLSearchParams(link.getAttribute("href").slice(1));
    event.preventDefault();
    const db = params.get("db") || "*";
    if ([...select.options].some((option) => option.value === db)) select.value = db;
    go(params.get("q"), select.value);
  });

  fulltext.addEventListener("submit", (event) => {
    event.preventDefault();
    const text = textInput.value;
    if (text.trim() === "") return;
    const address = permalink(text, select.value, "text");
    if (location.pathname + location.search !== address) history.pushState(null, "", address);
    searchText(text, select.value);
  });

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
  window.addEventListener("popstate", () => fromAddress(""));

  async function start() {
    // The server lists the dictionaries in the page; asked again only where it did not.
    if (select.options.length <= 1) {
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
    }
    showRecent();
    fromAddress(results.dataset.answered || "");
    document.body.dataset.ready = "true";
  }
  start();
})();
