// Finishes the site folder: the icons drawn from the game's board, and the service worker's
// list of files with a version made from their contents.
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [site, sprites] = process.argv.slice(2);
const tmp = mkdtempSync(join(tmpdir(), 'carrom-icons-'));
copyFileSync(join(sprites, 'board_delhi.svg'), join(tmp, 'board.svg'));
// The maskable icon keeps the board inside the safe circle, on the theme colour.
const icons = {
  'icon.svg': '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="512" height="512">' +
    '<image width="512" height="512" xlink:href="board.svg"/></svg>',
  'maskable.svg': '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="512" height="512">' +
    '<rect width="512" height="512" fill="#3b2314"/><image x="76" y="76" width="360" height="360" xlink:href="board.svg"/></svg>',
};
for (const [name, svg] of Object.entries(icons)) writeFileSync(join(tmp, name), svg);
// Palettised (a third of the bytes; the icons are flat art).
const draw = (svg, size, out) => {
  execFileSync('rsvg-convert', ['-w', String(size), '-h', String(size), '-o', join(tmp, out), join(tmp, svg)]);
  execFileSync('pngquant', ['--quality', '70-95', '--speed', '1', '--force', '--output', join(site, out), join(tmp, out)]);
};
draw('icon.svg', 192, 'icon-192.png');
draw('icon.svg', 512, 'icon-512.png');
draw('maskable.svg', 512, 'icon-maskable-512.png');
rmSync(tmp, { recursive: true, force: true });

const files = readdirSync(site).filter((f) => f !== 'sw.js').sort();
const hash = createHash('sha256');
for (const f of files) hash.update(f).update(readFileSync(join(site, f)));
const version = hash.digest('hex').slice(0, 16);
const sw = readFileSync(join(site, 'sw.js'), 'utf8')
  .replace('__VERSION__', version)
  .replace('__FILES__', JSON.stringify(files));
writeFileSync(join(site, 'sw.js'), sw);
console.log(`site version ${version}: ${files.length} files`);
