'use strict';

// Unpacks a ttar text archive (node_exporter keeps its sysfs and udev
// fixtures so): entries one after another, each ended by a "# ttar - - -"
// line; "Directory: P" + "Mode: NNN"; "Path: P" + "Lines: N" + N lines +
// "Mode: NNN"; "Path: P" + "SymlinkTo: T". A content line ending in EOF has
// no line feed after it in the file, and NULLBYTE stands for a zero byte.

const fs = require('node:fs');
const path = require('node:path');

function unpackTtar(archive, into) {
  const lines = fs.readFileSync(archive, 'utf8').split('\n');
  const directoryModes = [];
  let i = 0;
  const expect = (prefix) => {
    const line = lines[i++];
    if (line === undefined || !line.startsWith(prefix)) {
      throw new Error(`${archive}:${i}: expected "${prefix}", found ${JSON.stringify(line)}`);
    }
    return line.slice(prefix.length);
  };
  const target = (name) => {
    const resolved = path.resolve(into, name);
    if (resolved !== into && !resolved.startsWith(into + path.sep)) throw new Error(`${archive}: ${name} leaves the tree`);
    return resolved;
  };
  into = path.resolve(into);
  while (i < lines.length) {
    const line = lines[i];
    if (line === '' || line.startsWith('#')) {
      i++;
      continue;
    }
    if (line.startsWith('Directory: ')) {
      const dir = target(expect('Directory: '));
      fs.mkdirSync(dir, { recursive: true });
      directoryModes.push([dir, parseInt(expect('Mode: '), 8)]);
      continue;
    }
    const file = target(expect('Path: '));
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (lines[i].startsWith('SymlinkTo: ')) {
      fs.symlinkSync(expect('SymlinkTo: '), file);
      continue;
    }
    const count = Number(expect('Lines: '));
    let content = '';
    for (let n = 0; n < count; n++) {
      let text = lines[i++];
      const last = text.endsWith('EOF');
      if (last) text = text.slice(0, -3);
      content += text.replaceAll('NULLBYTE', '\0') + (last ? '' : '\n');
    }
    fs.writeFileSync(file, content, 'binary');
    fs.chmodSync(file, parseInt(expect('Mode: '), 8));
  }
  // Modes last, so that a read-only directory does not stop its own filling.
  for (const [dir, mode] of directoryModes) fs.chmodSync(dir, mode);
}

module.exports = { unpackTtar };
