// Builds a SWF game from the classes that embedgen writes, plays it in the
// Ruffle player in headless Chromium, and checks that the game got every
// asset: each picture as a bitmap of its file's size under its file's name,
// each sprite, animation and creature as its file's exact bytes. Copies of a
// class with one deliberate fault each must fail the same check, and so must
// the class in a package named like an identifier of its own text, or like a
// dotted expression of it, exactly where embedgen refuses that package.
//
//   node run.mjs EMBEDGEN ROYALE_ASJS_DIR NODE_MODULES_DIR CHROMIUM
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";

const [embedgen, royale, modules, chromiumPath] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const require = createRequire(path.join(modules, "node_modules") + "/");
const { chromium } = require("playwright-core");
const { imageSize } = require("image-size");
const ruffleDir = path.join(modules, "node_modules/@ruffle-rs/ruffle");

const endMarker = "end of run";
// The player loads and starts in a few seconds; the limit only ends a hung run.
const runLimitMs = 60000;

// Each fixture is copied to src/<package>/<folder> and gives class x<Folder>;
// one deep in the tree takes its package from the path below src.
const fixtures = [
  { from: path.join(repo, "examples/game/src/world/forest"), to: "world/forest", cls: "world.xForest" },
  { from: path.join(repo, "tests/fixtures/mixed"), to: "level/mixed", cls: "level.xMixed" },
  { from: path.join(repo, "examples/game/src/world/forest"), to: "org/flixel/data", cls: "org.flixel.xData", sourceRoot: true },
];

// Faults put into copies of level.xMixed: each must make the check fail.
const faults = [
  {
    cls: "PictureAsBytes",
    what: "a picture embedded as octet-stream",
    change: (t) => t.replace(/(\[Embed\(source = "mixed\/Hero\.PNG")\)\]/, '$1, mimeType = "application/octet-stream")]'),
  },
  { cls: "PicturesSwapped", what: "two pictures registered under each other's names", change: swapFirstTwoPictures },
  { cls: "SpriteAsCreature", what: "a sprite registered as a creature", change: (t) => t.replace("gfx.addSprite(", "gfx.addCreature(") },
  { cls: "AnimationLeftOut", what: "an animation not registered", change: (t) => t.replace(/^.*gfx\.addAnim\(.*$/m, "") },
];

// Each identifier that the class text uses, tried as the package of the
// forest's class (the class's own name as src/xForest/forest gives it), and
// dotted packages (from --source-root) that hold such a name or spell a
// dotted expression of the class or of the game's call: embedgen must refuse
// the package exactly when the class fails, to compile or at run time.
// "graphics" is a name that the class does not use.
const packageRows = [
  { pkg: "gfx", use: "the loader's parameter" },
  { pkg: "gfxLoad", use: "the loader's type" },
  { pkg: "Class", use: "the variables' type" },
  { pkg: "initData", use: "the function's name" },
  { pkg: "addPic", use: "a loader method's name" },
  { pkg: "xForest", use: "the class's own name" },
  { pkg: "embed_sky_jpg", use: "a variable's name" },
  { pkg: "graphics", use: "no name of the class" },
  { pkg: "gfx.ui", use: "the loader's parameter first" },
  { pkg: "a.gfx.b", use: "the loader's parameter in the middle" },
  { pkg: "org.gfx", use: "the loader's parameter last" },
  { pkg: "xForest.ui", use: "the class's own name first" },
  { pkg: "org.xForest", use: "the class's own name last" },
  { pkg: "gfx.addPic", use: "the class's call of addPic" },
  { pkg: "gfx.addSprite", use: "the class's call of addSprite" },
  { pkg: "gfx.addAnim", use: "the class's call of addAnim" },
  { pkg: "gfx.addCreature", use: "the class's call of addCreature" },
  { pkg: "xForest.initData", use: "the game's call of the class" },
  { pkg: "gfx.addPic.x", use: "a call, and a name after it" },
  { pkg: "org.xForest.initData", use: "a name, and the game's call after it" },
];

function swapFirstTwoPictures(text) {
  const calls = [...text.matchAll(/gfx\.addPic\(("[^"]*"), (\S+) \)/g)];
  if (calls.length < 2) return text;
  const [a, b] = calls;
  return text
    .replace(a[0], `gfx.addPic(${a[1]}, @@${b[2]} )`)
    .replace(b[0], `gfx.addPic(${b[1]}, @@${a[2]} )`)
    .replaceAll("@@", "");
}

const kinds = { png: "picture", jpg: "picture", xms: "sprite", xma: "animation", anm: "creature" };

// What the game must trace for an asset folder, from the files themselves.
function expectedTraces(folder) {
  const lines = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const kind = entry.isFile() && kinds[path.extname(entry.name).slice(1).toLowerCase()];
    if (!kind) continue;
    const bytes = fs.readFileSync(path.join(folder, entry.name));
    if (kind === "picture") {
      const { width, height } = imageSize(bytes);
      lines.push(`picture ${entry.name} ${width}x${height}`);
    } else {
      lines.push(`${kind} ${bytes.length} ${bytes.toString("hex")}`);
    }
  }
  return lines.sort();
}

function run(command, args, options) {
  const result = spawnSync(command, args, { encoding: "utf8", ...options });
  if (result.status !== 0) {
    throw new Error(`${path.basename(command)} ${args.join(" ")} failed:\n${result.stdout}${result.stderr}`);
  }
  return result.stdout;
}

// Runs embedgen on one row's folder as args say, from cwd; a refusal must
// leave no class behind, and a class written must be the one the row expects.
function embedgenVerdict(row, args, cwd, classFile, expected) {
  fs.rmSync(classFile, { force: true });
  const result = spawnSync(embedgen, args, { cwd, encoding: "utf8" });
  const written = fs.existsSync(classFile) ? fs.readFileSync(classFile, "utf8") : null;
  const how = `embedgen ${args.join(" ")} (package ${row.pkg})`;
  if (result.status === 0) {
    if (written !== expected) throw new Error(`${how} did not write the class in its package to ${classFile}`);
    return { refused: false, error: "" };
  }
  const error = result.stderr.trim();
  if (result.status !== 1 || !error.includes(`"${row.pkg}"`)) {
    throw new Error(`${how} failed with status ${result.status} for another reason:\n${error}`);
  }
  if (written !== null) throw new Error(`${how} refused the package, but wrote ${classFile}`);
  return { refused: true, error };
}

// The forest's class in each row's package, beside a copy of the folder for
// its Embed sources, and a top-level class that calls it as a game would.
// Records whether embedgen refuses the package: a dotted one as --source-root
// gives it; a single name also from inside the folder, which must agree.
function writePackageRows(src) {
  const forest = fixtures[0];
  const text = fs.readFileSync(path.join(src, "world/xForest.as"), "utf8");
  packageRows.forEach((row, i) => {
    const below = row.pkg.split(".");
    const folder = path.join(src, ...below, "forest");
    fs.cpSync(forest.from, folder, { recursive: true });
    const inPackage = text.replace("package  world {", `package  ${row.pkg} {`);
    if (inPackage === text) throw new Error("world/xForest.as has no package line to change");
    const classFile = path.join(src, ...below, "xForest.as");
    const fromRoot = path.join("src", ...below, "forest");
    Object.assign(row, embedgenVerdict(row, ["--source-root", "src", fromRoot], path.dirname(src), classFile, inPackage));
    if (below.length === 1 && embedgenVerdict(row, [], folder, classFile, inPackage).refused !== row.refused) {
      throw new Error(`embedgen judges package ${row.pkg} one way in its folder and the other with --source-root`);
    }
    fs.writeFileSync(classFile, inPackage);
    row.caller = `PackageRow${i}`;
    fs.writeFileSync(
      path.join(src, `${row.caller}.as`),
      `package {\nimport ${row.pkg}.xForest;\npublic class ${row.caller} {\n` +
        `  public static function run(loader:gfxLoad):void { xForest.initData(loader); }\n}\n}\n`,
    );
  });
}

// A class that fails at run time must not end the game before the classes
// after it: each call traces its error instead.
function writeGame(src, rows) {
  const classes = [...fixtures.map((f) => f.cls), ...faults.map((f) => `level.x${f.cls}`)];
  const call = (section, statement) =>
    `    trace("begin ${section}");\n    try { ${statement}; } catch (e:Error) { trace("error " + e); }\n`;
  const calls = [
    ...classes.map((c) => call(c, `${c}.initData(loader)`)),
    ...rows.map((row) => call(`package:${row.pkg}`, `${row.caller}.run(loader)`)),
  ].join("");
  fs.writeFileSync(
    path.join(src, "Game.as"),
    `package {\nimport flash.display.Sprite;\n${classes.map((c) => `import ${c};\n`).join("")}\n` +
      `public class Game extends Sprite {\n  public function Game() {\n    var loader:gfxLoad = new gfxLoad();\n` +
      `${calls}    trace("${endMarker}");\n  }\n}\n}\n`,
  );
}

function buildGame(work) {
  const src = path.join(work, "src");
  for (const f of fixtures) {
    fs.cpSync(f.from, path.join(src, f.to), { recursive: true });
    if (f.sourceRoot) run(embedgen, ["--source-root", "src", path.join("src", f.to)], { cwd: work });
    else run(embedgen, [], { cwd: path.join(src, f.to) });
  }
  const mixed = fs.readFileSync(path.join(src, "level/xMixed.as"), "utf8");
  for (const fault of faults) {
    const faulty = fault.change(mixed);
    if (faulty === mixed) throw new Error(`the fault "${fault.what}" changed nothing in xMixed.as`);
    fs.writeFileSync(path.join(src, `level/x${fault.cls}.as`), faulty.replace("class xMixed", `class x${fault.cls}`));
  }
  writePackageRows(src);
  fs.cpSync(path.join(here, "game"), src, { recursive: true });

  // The player's own classes are declared to the compiler, never compiled in:
  // the player supplies them at run time.
  const builtins = path.join(royale, "frameworks/libs/player/11.7/playerglobal.swc");
  // Java names files in the locale's encoding: under C or POSIX, as in CI, it
  // cannot open Äpfel.png.
  const env = { ...process.env, LC_ALL: "C.UTF-8" };
  const player = path.join(work, "player.swc");
  run(path.join(royale, "bin/compc"), [
    `-source-path=${path.join(here, "player")}`, `-include-sources=${path.join(here, "player")}`,
    `-external-library-path=${builtins}`, `-output=${player}`,
  ], { env });
  const swf = path.join(work, "game.swf");
  const compile = () =>
    spawnSync(path.join(royale, "bin/mxmlc"), [
      `-source-path=${src}`, `-external-library-path=${builtins}`, `-external-library-path=${player}`,
      `-output=${swf}`, path.join(src, "Game.as"),
    ], { env, cwd: src, encoding: "utf8" });

  // A row whose class or caller does not compile is left out of the game;
  // the compiler names the file of each error.
  writeGame(src, packageRows);
  let result = compile();
  if (result.status !== 0) {
    const log = result.stdout + result.stderr;
    for (const row of packageRows) {
      const files = [path.join(src, ...row.pkg.split("."), "xForest.as"), path.join(src, `${row.caller}.as`)];
      const errors = log.split("\n").filter((l) => / Error: /.test(l) && files.some((f) => l.startsWith(f)));
      if (errors.length) row.compileErrors = errors;
    }
    writeGame(src, packageRows.filter((row) => !row.compileErrors));
    result = compile();
  }
  if (result.status !== 0) throw new Error(`mxmlc failed:\n${result.stdout}${result.stderr}`);
  return swf;
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
window.RufflePlayer = { config: { logLevel: "info", autoplay: "on", unmuteOverlay: "hidden",
  splashScreen: false, contextMenu: "off", allowNetworking: "none", openUrlMode: "deny" } };
window.addEventListener("DOMContentLoaded", () => {
  const player = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(player);
  player.ruffle().load("/game.swf");
});
</script>
<script src="/ruffle/ruffle.js"></script>
</body></html>`;

const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash" };

// Serves the page, the player and the game on the loopback address only.
function serve(swf) {
  const server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    let file = null;
    if (url === "/") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      return res.end(page);
    }
    if (url === "/favicon.ico") {
      res.writeHead(204);
      return res.end();
    }
    if (url === "/game.swf") file = swf;
    else if (url.startsWith("/ruffle/") && !url.includes("..")) file = path.join(ruffleDir, url.slice(8));
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Plays the game and returns what it traced, up to the end marker.
async function play(swf, work) {
  const server = await serve(swf);
  const traces = [];
  const errors = [];
  let context = null;
  try {
    // A fresh profile in the work folder; the network is the loopback only.
    context = await chromium.launchPersistentContext(path.join(work, "profile"), {
      executablePath: chromiumPath,
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"],
    });
    const tab = context.pages()[0] || (await context.newPage());
    let ended;
    const done = new Promise((resolve) => (ended = resolve));
    // The player logs each trace() at level info through its log adapter, as a
    // console message whose first argument is "%cINFO%c <source>:<line>%c <trace>".
    let pending = Promise.resolve();
    tab.on("console", (msg) => {
      const first = msg.args()[0];
      const type = msg.type();
      pending = pending.then(async () => {
        const format = first ? String(await first.jsonValue().catch(() => "")) : "";
        const trace = /^%cINFO%c \S*log_adapter\.rs:\d+%c ([\s\S]*)$/.exec(format);
        if (trace) {
          traces.push(trace[1]);
          if (trace[1] === endMarker) ended();
        } else if (type === "error") {
          errors.push(msg.text());
        }
      });
    });
    tab.on("pageerror", (e) => errors.push(String(e)));
    const { port } = server.address();
    await tab.goto(`http://127.0.0.1:${port}/`);
    let timer;
    const timedOut = new Promise((resolve) => (timer = setTimeout(() => resolve(true), runLimitMs)));
    if (await Promise.race([done.then(() => false), timedOut])) {
      throw new Error(`no "${endMarker}" within ${runLimitMs / 1000} s; traces:\n${traces.join("\n")}\n` +
        `errors:\n${errors.join("\n")}`);
    }
    clearTimeout(timer);
  } finally {
    if (context) await context.close();
    server.close();
  }
  return traces;
}

// Splits the traces into the lines of each class, by the begin lines.
function sections(traces) {
  const bySection = new Map();
  let current = null;
  for (const line of traces) {
    const begin = /^begin (\S+)$/.exec(line);
    if (begin) bySection.set((current = begin[1]), []);
    else if (line !== endMarker && current) bySection.get(current).push(line);
  }
  return bySection;
}

function difference(expected, got) {
  const missing = expected.filter((l) => !got.includes(l));
  const extra = got.filter((l) => !expected.includes(l));
  const shorten = (l) => (l.length > 120 ? `${l.slice(0, 117)}...` : l);
  return [...missing.map((l) => `  missing: ${shorten(l)}`), ...extra.map((l) => `  unexpected: ${shorten(l)}`)];
}

function same(expected, got) {
  return expected.length === got.length && expected.every((l, i) => l === got[i]);
}

// Each row's class fails exactly where embedgen refuses its package; returns
// the number of rows where they disagree.
function checkPackageRows(expected, got) {
  let failures = 0;
  for (const row of packageRows) {
    let failed = null;
    if (row.compileErrors) {
      failed = `does not compile: ${row.compileErrors[0]}`;
    } else {
      const traced = (got.get(`package:${row.pkg}`) || []).slice().sort();
      if (!same(expected, traced)) failed = `fails at run time:\n${difference(expected, traced).join("\n")}`;
    }
    const what = `package ${row.pkg} (${row.use})`;
    if (row.refused && failed) {
      console.log(`ok: embedgen refuses ${what}; the class would have failed: it ${failed}`);
    } else if (!row.refused && !failed) {
      console.log(`ok: embedgen takes ${what}; the class works`);
    } else if (failed) {
      failures++;
      console.log(`FAIL: embedgen takes ${what}, but the class ${failed}`);
    } else {
      failures++;
      console.log(`FAIL: embedgen refuses ${what}, but the class works:\n${row.error}`);
    }
  }
  return failures;
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "embedgen-swf-"));
  let failures = 0;
  try {
    const swf = buildGame(work);
    const got = sections(await play(swf, work));
    for (const f of fixtures) {
      const expected = expectedTraces(f.from);
      const traced = (got.get(f.cls) || []).slice().sort();
      if (same(expected, traced)) {
        console.log(`ok: ${f.cls} handed the game its ${expected.length} assets`);
      } else {
        failures++;
        console.log(`FAIL: ${f.cls} did not hand the game its assets as they are:`);
        console.log(difference(expected, traced).join("\n"));
      }
    }
    const mixed = expectedTraces(fixtures[1].from);
    for (const fault of faults) {
      const traced = (got.get(`level.x${fault.cls}`) || []).slice().sort();
      const missing = mixed.filter((l) => !traced.includes(l)).length;
      if (same(mixed, traced)) {
        failures++;
        console.log(`FAIL: the check missed ${fault.what}`);
      } else if (missing > 2) {
        // One fault touches one or two assets; more means the class failed for another reason.
        failures++;
        console.log(`FAIL: x${fault.cls} lost more than ${fault.what} would:\n${difference(mixed, traced).join("\n")}`);
      } else {
        console.log(`ok: the check caught ${fault.what}:\n${difference(mixed, traced).join("\n")}`);
      }
    }
    failures += checkPackageRows(expectedTraces(fixtures[0].from), got);
  } catch (e) {
    failures++;
    console.log(`FAIL: ${e.message}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures) {
    console.log(`${failures} check(s) failed`);
    process.exit(1);
  }
  console.log("every asset reached the game as its file holds it; every fault was caught");
  process.exit(0);
}

main();
