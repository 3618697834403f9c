// Serves the browser build and the game's servers from one origin, so that the page reaches them without
// cross-origin rules: files of the build folder at /, the score server under /score/, the social service
// under /social/ (each a plain reverse proxy; the prefix is taken off). Files go out gzip-compressed to a
// browser that accepts it. Only GET and HEAD reach the files; nothing outside the build folder is served.
//
//   node scripts/serve-web.js --dir build/web/web [--bind 127.0.0.1] [--port 18600]
//                             [--score http://127.0.0.1:18480] [--social http://127.0.0.1:18490]
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

function parseArgs(argv) {
  const opts = { dir: "build/web/web", bind: "127.0.0.1", port: 18600, score: "", social: "" };
  for (let i = 0; i < argv.length; i++) {
    const [flag, inline] = argv[i].split(/=(.*)/s, 2);
    const value = inline !== undefined ? inline : argv[++i];
    const key = flag.replace(/^--/, "");
    if (!(key in opts) || value === undefined) {
      console.error(`serve-web: unknown or incomplete option ${argv[i] || flag}`);
      process.exit(2);
    }
    opts[key] = key === "port" ? Number(value) : value;
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) {
    console.error("serve-web: --port wants a number from 0 to 65535");
    process.exit(2);
  }
  return opts;
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".webmanifest": "application/manifest+json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function proxy(req, res, base, rest) {
  const target = new URL(rest, base.endsWith("/") ? base : base + "/");
  const headers = { ...req.headers, host: target.host };
  const out = http.request(
    { hostname: target.hostname, port: target.port, path: target.pathname + target.search, method: req.method, headers },
    (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
  out.setTimeout(30000, () => out.destroy(new Error("timed out")));
  out.on("error", (e) => {
    if (!res.headersSent) res.writeHead(502, { "content-type": "text/plain" });
    res.end(`no answer from ${base}: ${e.message}\n`);
  });
  req.pipe(out);
}

function main() {
  const opts = parseArgs(process.argv.slice(2));
  const root = path.resolve(opts.dir);
  if (!fs.existsSync(path.join(root, "index.html"))) {
    console.error(`serve-web: no index.html in ${root}; run make web first`);
    process.exit(1);
  }
  const gzipped = new Map();  // path -> { mtime, body }
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://page");
    for (const [prefix, base] of [["/score/", opts.score], ["/social/", opts.social]]) {
      if (url.pathname.startsWith(prefix)) {
        if (!base) {
          res.writeHead(503, { "content-type": "text/plain" });
          res.end(`no server behind ${prefix}\n`);
          return;
        }
        proxy(req, res, base, url.pathname.slice(prefix.length) + url.search);
        return;
      }
    }
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { allow: "GET, HEAD" });
      res.end();
      return;
    }
    let file;
    try {
      file = path.resolve(root, "." + decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname));
    } catch (e) {
      res.writeHead(400);
      res.end();
      return;
    }
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(404);
      res.end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("not found\n");
        return;
      }
      const headers = { "content-type": TYPES[path.extname(file)] || "application/octet-stream", "cache-control": "no-cache" };
      const gzipOk = /\bgzip\b/.test(req.headers["accept-encoding"] || "");
      if (!gzipOk) {
        res.writeHead(200, { ...headers, "content-length": st.size });
        if (req.method === "HEAD") return res.end();
        fs.createReadStream(file).pipe(res);
        return;
      }
      let cached = gzipped.get(file);
      if (!cached || cached.mtime !== st.mtimeMs) {
        cached = { mtime: st.mtimeMs, body: zlib.gzipSync(fs.readFileSync(file), { level: 9 }) };
        gzipped.set(file, cached);
      }
      res.writeHead(200, { ...headers, "content-encoding": "gzip", "content-length": cached.body.length, vary: "accept-encoding" });
      res.end(req.method === "HEAD" ? undefined : cached.body);
    });
  });
  server.on("error", (e) => {
    console.error(`serve-web: cannot listen on ${opts.bind}:${opts.port}: ${e.message}`);
    process.exit(1);
  });
  server.listen(opts.port, opts.bind, () => {
    const { address, port } = server.address();
    console.log(`serving ${root} on http://${address}:${port}/`);
  });
  const stop = () => server.close(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

main();
