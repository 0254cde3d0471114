// Serves a built site on this machine only: node serve.mjs DIR [PORT].
// PORT 0 takes any free port; without PORT, 8080 or else any free one.
// Prints the address once it listens.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

export function serveSite(dir, port = 0, host = '127.0.0.1') {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = normalize(join(root, path));
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside');
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': types[extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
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
