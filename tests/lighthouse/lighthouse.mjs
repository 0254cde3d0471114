// Lighthouse (mobile, its default simulated throttling) on the web build:
// on a plain static host (serve.mjs) and on the board's own site
// (quobs-board --site). Each site is measured up to three times, until one
// run scores 100 in all four categories (performance, accessibility, best
// practices and SEO); every run's scores are printed, and the reports are
// kept in a scratch folder named at the end.
//
// usage: node lighthouse.mjs SITE_DIR BOARD DATA_DIR
// CHROMIUM names the browser (default: chromium on the PATH).
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serveSite } from '../../hosts/web/serve.mjs';
import { startBoard } from '../browser/board_flow.mjs';

const [siteDir, board, dataDir] = process.argv.slice(2);
if (!siteDir || !board || !dataDir) {
  console.error('usage: node lighthouse.mjs SITE_DIR BOARD DATA_DIR');
  process.exit(2);
}
const here = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'quobs-lighthouse-'));
const chrome = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
const runs = 3;

// One run on `url`: the score of each category, 0..100, and what held any back.
// (Run beside this process, whose static server must go on answering.)
async function measure(url, report) {
  const flags = ['--headless=new', ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])];
  await promisify(execFile)(join(here, 'node_modules', '.bin', 'lighthouse'), [url, '--form-factor=mobile',
    `--chrome-flags=${flags.join(' ')}`, '--output=json', `--output-path=${report}`, '--quiet'],
  { env: { ...process.env, CHROME_PATH: chrome } });
  const r = JSON.parse(readFileSync(report, 'utf8'));
  const scores = Object.fromEntries(categories.map((c) => [c, Math.round(r.categories[c].score * 100)]));
  const short = Object.values(r.audits)
    .filter((a) => ['numeric', 'binary'].includes(a.scoreDisplayMode) && a.score !== null && a.score < 1)
    .map((a) => `${a.id}${a.displayValue ? ` ${a.displayValue}` : ''}`);
  return { scores, short };
}

async function site(name, url) {
  for (let i = 1; i <= runs; ++i) {
    const { scores, short } = await measure(url, join(work, `${name.replace(/ /g, "-")}-${i}.json`));
    console.log(`${name} run ${i}: ${categories.map((c) => `${c} ${scores[c]}`).join(', ')}` +
                (short.length ? ` (${short.join('; ')})` : ''));
    if (categories.every((c) => scores[c] === 100)) return true;
  }
  return false;
}

let passed = true;
const server = await serveSite(siteDir, 0);
try {
  passed = await site('static host', `http://127.0.0.1:${server.address().port}/`) && passed;
} finally {
  server.close();
}
mkdirSync(join(work, 'board'));
const table = await startBoard(board, siteDir, dataDir, join(work, 'board'));
try {
  passed = await site('board site', table.url) && passed;
} finally {
  table.child.kill();
}
console.log(`lighthouse: ${passed ? 'every site scores 100 in all four categories' :
                                    'a site scores below 100'} (reports in ${work})`);
process.exit(passed ? 0 : 1);
