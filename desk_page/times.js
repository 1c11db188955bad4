// The replay's times as the page shows them. Pure functions: no page, no
// server; the unit tests run them in Node.

// The exchange's day in trading seconds: 0 is 9:30, the morning session
// ends at 7200 (11:30), which is also the afternoon's start (13:00), and the
// day ends at 14400 (15:00).
export const morningSeconds = 7200;
export const daySeconds = 14400;

const twoDigits = (n) => String(n).padStart(2, '0');

// "2010-01-05 10:30:00" or "2010-01-05" as seconds since 1970, read as UTC
// so that the chart, which shows UTC, shows the exchange's own clock.
export function chartTime(text) {
  const [d, t] = text.split(' ');
  const [y, m, day] = d.split('-').map(Number);
  const [hh, mm, ss] = (t || '00:00:00').split(':').map(Number);
  return Date.UTC(y, m - 1, day, hh, mm, ss || 0) / 1000;
}

// Trading seconds as "HH:MM" on the exchange's clock. The lunch break has
// no seconds of its own: 7200 reads as 13:00. Anything before the day is
// 09:30, anything past its end 15:00.
export function sessionTime(seconds) {
  const s = Math.min(Math.max(0, seconds), daySeconds);
  const minutes = s < morningSeconds ? 9 * 60 + 30 + Math.floor(s / 60) : 13 * 60 + Math.floor((s - morningSeconds) / 60);
  return twoDigits(Math.floor(minutes / 60)) + ':' + twoDigits(minutes % 60);
}

// The day ("YYYY-MM-DD") of a moment such as "2010-01-05 10:30:00".
export const dayOf = (moment) => moment.slice(0, 10);
