'use strict';

// `npm run lint`: ESLint's recommended rules over the package, its scripts,
// tests, benchmarks and examples; .js files are CommonJS, .mjs ES modules.

const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  { ignores: ['build/', 'node_modules/', 'prebuilds/'] },
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: { sourceType: 'commonjs', ecmaVersion: 2023, globals: { ...globals.node } },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module', ecmaVersion: 2023, globals: { ...globals.node } },
  },
  {
    // A bare `catch {}` is this tree's way of saying that a failure is an
    // answer too (a file that is gone, a probe that may not work here).
    rules: { 'no-empty': ['error', { allowEmptyCatch: true }] },
  },
];
