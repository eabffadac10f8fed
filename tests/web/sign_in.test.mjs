// Sign-in on the web: the redirect flow with PKCE against a stand-in for the identity provider
// and the game's backend, both on loopback. The stand-in hands out ID tokens signed RS256 by a
// key of its own, and checks the PKCE verifier as the real provider does. It also stands in for
// the internet check's address and the backend's payout service, for the page's own HTTP.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { activeButtons, command, launch, openGame, serve, tapWidget, until } from './phone.mjs';

const T = { timeout: 120000 };
const CLIENT = 'carrom-web-test.apps';
const b64url = (buf) => Buffer.from(buf).toString('base64url');

function signingKey(kid) {
  const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  return {
    jwk: { ...publicKey.export({ format: 'jwk' }), kid, alg: 'RS256', use: 'sig' },
    sign(claims) {
      const head = b64url(JSON.stringify({ alg: 'RS256', kid, typ: 'JWT' }));
      const body = b64url(JSON.stringify(claims));
      return `${head}.${body}.${b64url(sign('sha256', Buffer.from(`${head}.${body}`), privateKey))}`;
    },
  };
}

// The provider's three endpoints and the backend's sign-in, with what each was asked.
function standIn() {
  const key = signingKey('k1');
  const stranger = signingKey('k1');  // same key id, other key: a forged token
  const seen = { auth: [], token: [], backend: [], checks: 0, payouts: [] };
  const issued = [];
  let pending = null;
  // internetDown: the check's address drops the connection; payoutStatus: the payout's answer.
  const self = { seen, issued, forge: false, internetDown: false, payoutStatus: 200 };
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Authorization, Content-Type',
      'Access-Control-Allow-Methods': 'POST, GET' };
    const json = (status, body) => res.writeHead(status, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    if (req.method === 'OPTIONS') { res.writeHead(204, cors).end(); return; }
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      if (url.pathname === '/auth') {
        const q = Object.fromEntries(url.searchParams);
        seen.auth.push(q);
        if (q.client_id !== CLIENT || q.code_challenge_method !== 'S256' || q.response_type !== 'code') {
          res.writeHead(400).end('bad request');
          return;
        }
        pending = { code: b64url(randomBytes(12)), challenge: q.code_challenge, nonce: q.nonce, redirect: q.redirect_uri };
        issued.push(pending.code);
        res.writeHead(302, { Location: `${q.redirect_uri}?code=${pending.code}&state=${encodeURIComponent(q.state)}` }).end();
        return;
      }
      if (url.pathname === '/token') {
        const q = Object.fromEntries(new URLSearchParams(body));
        seen.token.push(q);
        const pkce = q.code_verifier && b64url(createHash('sha256').update(q.code_verifier).digest()) === pending?.challenge;
        if (q.grant_type !== 'authorization_code' || q.code !== pending?.code || !pkce || q.redirect_uri !== pending.redirect) {
          json(400, { error: 'invalid_grant' });
          return;
        }
        const now = Math.floor(Date.now() / 1000);
        const idToken = (self.forge ? stranger : key).sign({
          iss: 'https://accounts.google.com', aud: CLIENT, sub: '1001', name: 'Asha Rao', email: 'asha@example.com',
          exp: now + 3600, iat: now, nonce: pending.nonce,
        });
        const access = 'ya29.ACCESS-' + b64url(randomBytes(9));
        issued.push(idToken, access);
        json(200, { id_token: idToken, access_token: access, refresh_token: '1//REFRESH-' + b64url(randomBytes(9)) });
        return;
      }
      if (url.pathname === '/certs') { json(200, { keys: [key.jwk] }); return; }
      if (url.pathname === '/generate_204') {
        seen.checks++;
        if (self.internetDown) req.socket.destroy();
        else res.writeHead(204, cors).end();
        return;
      }
      if (url.pathname === '/payout') {
        seen.payouts.push({ authorization: req.headers.authorization, body: JSON.parse(body || '{}') });
        json(self.payoutStatus, self.payoutStatus === 200 ? { ok: true } : { error: { message: 'try later' } });
        return;
      }
      if (url.pathname === '/signin') {
        seen.backend.push(JSON.parse(body || '{}'));
        json(200, { user: { uid: 'u1', displayName: 'Asha Rao', email: 'asha@example.com' }, token: 'SESSION-1' });
        return;
      }
      res.writeHead(404).end();
    });
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => {
    self.url = (p) => `http://127.0.0.1:${server.address().port}${p}`;
    self.stop = () => new Promise((done) => server.close(() => done()));
    ok(self);
  }));
}

// Taps SIGN IN WITH GOOGLE: the page leaves for the provider's and comes back with its answer.
async function signIn(page) {
  const away = page.waitForEvent('framenavigated', { timeout: 20000 });
  await tapWidget(page, 'SignIn/LoginBtn').catch((e) => {
    if (!/context was destroyed|navigation/i.test(String(e))) throw e;
  });
  await away;
  await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
}

const active = async (page, path) => (await activeButtons(page)).has(path);
const text = async (page, path) => (await command(page, `text ${path}`)).replace(/^ok /, '');

// Everything the page keeps in the browser, as text: local and session storage, and the
// profile's IndexedDB record.
async function kept(page) {
  return page.evaluate(async () => {
    const dump = (s) => Object.keys(s).map((k) => k + '=' + s.getItem(k)).join('\n');
    const record = await new Promise((ok) => {
      const open = indexedDB.open('carrom', 1);
      open.onsuccess = () => {
        const get = open.result.transaction('profile', 'readonly').objectStore('profile').get('current');
        get.onsuccess = () => ok(get.result);
        get.onerror = () => ok(null);
      };
      open.onerror = () => ok(null);
    });
    const bytes = record ? [record.db, record.wal].map((b) => new TextDecoder('latin1').decode(b || new Uint8Array())).join('') : '';
    return [dump(localStorage), dump(sessionStorage), bytes].join('\n');
  });
}

describe('sign-in with Google in the browser', () => {
  let provider, site, dir;
  before(async () => {
    provider = await standIn();
    dir = mkdtempSync(join(tmpdir(), 'carrom-web-settings-'));
    const settings = join(dir, 'settings.json');
    writeFileSync(settings, JSON.stringify({
      sign_in_web_client_id: CLIENT, sign_in_auth_url: provider.url('/auth'), sign_in_token_url: provider.url('/token'),
      sign_in_keys_url: provider.url('/certs'), sign_in_backend_url: provider.url('/signin'), allow_loopback_http: true,
      internet_check_url: provider.url('/generate_204'), payout_url: provider.url('/payout'),
    }));
    site = await serve(undefined, 0, { CARROM_SERVE_SETTINGS: settings });
  });
  after(async () => {
    if (site) await site.stop();
    if (provider) await provider.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the page goes to the provider and back, the token is checked in the browser, and nothing is kept', T, async () => {
    const b = await launch();
    try {
      const page = await openGame(b.context, site.url);
      await until(page, () => active(page, 'SignIn/LoginBtn'), 20000, 'the sign-in screen');
      await signIn(page);
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 40000, 'home after the sign-in');

      const ask = provider.seen.auth.at(-1);
      assert.equal(ask.redirect_uri, site.url, 'the page itself is the redirect address');
      assert.ok(ask.state && ask.nonce && ask.code_challenge);
      assert.equal(provider.seen.token.length, 1, 'the code was exchanged once, with its verifier');
      assert.equal(provider.seen.backend.length, 1);
      assert.equal(provider.seen.backend[0].idToken, provider.issued.at(-2), 'the backend got the checked ID token');
      assert.equal(await page.evaluate(() => location.search), '', 'the code is gone from the address');
      assert.equal(JSON.parse((await command(page, 'prefs get userEmail')).replace(/^ok /, '')), 'asha@example.com');
      const everything = await kept(page);
      for (const secret of provider.issued) assert.ok(!everything.includes(secret), 'no code or token is kept in the browser');
    } finally {
      await b.close();
    }
  });

  // Both go through the page's HTTP to the stand-in, and each answer, good or bad, is on screen.
  test('the internet check and the payout form reach their services through the page, and say how it went', T, async () => {
    const b = await launch();
    provider.internetDown = true;
    try {
      const page = await openGame(b.context, site.url);
      await until(page, () => active(page, 'SignIn/LoginBtn'), 20000, 'the sign-in screen');
      await signIn(page);
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 40000, 'home after the sign-in');
      const noInternet = async () => (await command(page, 'active Persistent/NoInternet')) === 'ok true';
      await until(page, noInternet, 20000, 'the no-internet notice while the check fails');
      assert.ok(provider.seen.checks > 0, 'the check asked the stand-in');

      provider.internetDown = false;
      await command(page, 'prefs set Coins 5000');
      await tapWidget(page, 'Home/PayoutBtn');
      await until(page, () => active(page, 'Payout/SaveBtn'), 10000, 'the payout form');
      for (const line of ['select Payout/MethodDropdown 1', 'type Payout/AmountField 1200', 'type Payout/FullNameField Asha Rao',
        'type Payout/PaypalEmailField asha@example.com'])
        assert.match(await command(page, line), /^ok/, line);
      const status = () => text(page, 'Payout/StatusTxt');
      for (const [answer, shown] of [[503, 'could not be sent'], [200, 'was sent']]) {
        provider.payoutStatus = answer;
        const asked = provider.seen.payouts.length;
        await tapWidget(page, 'Payout/SaveBtn');
        await until(page, async () => (await status()).includes(shown), 20000, `"${shown}" on the form`);
        assert.equal(provider.seen.payouts.length, asked + 1);
        const got = provider.seen.payouts.at(-1);
        assert.equal(got.authorization, 'Bearer SESSION-1', 'the request carries the session from the backend');
        assert.deepEqual([got.body.method, got.body.amount, got.body.paypalEmail], ['paypal', 1200, 'asha@example.com']);
      }

      await tapWidget(page, 'Payout/BackBtn');
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 10000, 'home again');
      await until(page, async () => !(await noInternet()), 20000, 'the notice gone once the check is answered');
    } finally {
      provider.internetDown = false;
      provider.payoutStatus = 200;
      await b.close();
    }
  });

  test('a forged token is refused, and a guest who comes back is not sent to the provider', T, async () => {
    const b = await launch();
    provider.forge = true;
    try {
      const before = { auth: provider.seen.auth.length, backend: provider.seen.backend.length };
      const page = await openGame(b.context, site.url);
      await until(page, () => active(page, 'SignIn/LoginBtn'), 20000, 'the sign-in screen');
      await signIn(page);
      await until(page, async () => (await text(page, 'SignIn/StatusTxt')).includes('did not work'), 40000, 'the refusal');
      assert.equal(provider.seen.auth.length, before.auth + 1);
      assert.equal(provider.seen.backend.length, before.backend, 'a forged token never reaches the backend');
      assert.ok(await active(page, 'SignIn/GuestBtn'), 'the guest way stays open');

      const saves = await page.evaluate(() => window.carrom.saves);
      await tapWidget(page, 'SignIn/GuestBtn');
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 20000, 'home as a guest');
      await until(page, () => page.evaluate((n) => window.carrom.saves > n, saves), 10000, 'the guest\'s choice saved');
      await page.reload();
      await page.waitForFunction(() => window.carrom && window.carrom.state === 'running', null, { timeout: 60000 });
      await until(page, () => active(page, 'Home/PlayComputerBtn'), 20000, 'home on the next visit');
      assert.equal(provider.seen.auth.length, before.auth + 1, 'a returning guest is never sent to the provider');
    } finally {
      provider.forge = false;
      await b.close();
    }
  });
});
