// Serves a built site on this machine only: node serve.mjs DIR [PORT].
// PORT 0 takes any free port; without PORT, 8080 or else any free one.
// Prints the address once it listens. Files are sent compressed (brotli,
// else gzip) to a browser that takes it, each compressed once and kept
// until it changes.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { promisify } from 'node:util';
import { brotliCompress, constants, gzip } from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};
// PNG pictures are compressed already.
const compressible = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.css', '.json',
  '.webmanifest']);
const encoders = {
  br: (body) => promisify(brotliCompress)(body, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 9, [constants.BROTLI_PARAM_SIZE_HINT]: body.length },
  }),
  gzip: (body) => promisify(gzip)(body, { level: 9 }),
};

// The encoding to send for an Accept-Encoding header: brotli before gzip,
// neither when the browser gives it a weight of 0.
export function chooseEncoding(accepted = '') {
  const weights = {};
  for (const part of accepted.split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    weights[name] = q ? Number(q.slice(2)) : 1;
  }
  const takes = (name) => (weights[name] ?? weights['*'] ?? 0) > 0;
  return ['br', 'gzip'].find(takes) ?? null;
}

export function serveSite(dir, port = 0, host = '127.0.0.1') {
  const root = resolve(dir);
  const packed = new Map();  // file and encoding -> { mtime, body }
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside');
      let info = await stat(file);
      if (info.isDirectory()) {
        file = join(file, 'index.html');
        info = await stat(file);
      }
      const type = extname(file);
      const headers = {
        'Content-Type': types[type] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      let body;
      const encoding = compressible.has(type) ? chooseEncoding(req.headers['accept-encoding']) : null;
      if (compressible.has(type)) headers['Vary'] = 'Accept-Encoding';
      if (encoding) {
        const key = `${encoding} ${file}`;
        let kept = packed.get(key);
        if (!kept || kept.mtime !== info.mtimeMs) {
          kept = { mtime: info.mtimeMs, body: await encoders[encoding](await readFile(file)) };
          packed.set(key, kept);
        }
        body = kept.body;
        headers['Content-Encoding'] = encoding;
      } else {
        body = await readFile(file);
      }
      headers['Content-Length'] = body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
    }
  });
  return new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, () => ok(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const dir = process.argv[2] || '.';
  const asked = process.argv[3];
  const port = Number(asked ?? 8080);
  const started = (server) => {
    const a = server.address();
    console.log(`Quobs is at http://${a.address}:${a.port}/  (Ctrl+C stops the server)`);
  };
  const failed = (e) => {
    console.error(`quobs: cannot serve on 127.0.0.1:${port}: ${e.message}`);
    process.exit(1);
  };
  serveSite(dir, port).then(started, (e) => {
    // The default port taken: any free one will do.
    if (asked === undefined && e.code === 'EADDRINUSE') serveSite(dir, 0).then(started, failed);
    else failed(e);
  });
}
