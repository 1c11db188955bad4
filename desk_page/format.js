// Figures and words as the page writes them. Pure functions.

// Yuan with two decimals; a dash for a figure the server did not give.
export const money = (v) => (v === undefined || v === null) ? '—' : Number(v).toFixed(2);
// A ratio already in percent, with its sign: "+1.25%", "-0.50%".
export const percent = (v) => (Number(v) >= 0 ? '+' : '') + Number(v).toFixed(2) + '%';
export const sideText = (side) => side === 'buy' ? '买入' : '卖出';
// A price's direction against a reference: the class that colours it.
export const directionClass = (value, reference) => value > reference ? 'up' : value < reference ? 'down' : '';
// A volume in shares as the person picked to read volumes: 'lot' in 手
// (100 shares, a part of a lot to one decimal), 'share' in 股.
export function volumeText(shares, unit) {
  const v = Number(shares) || 0;
  if (unit !== 'lot') return String(v);
  return v % 100 === 0 ? String(v / 100) : (v / 100).toFixed(1);
}
export const volumeUnitName = (unit) => (unit === 'lot' ? '手' : '股');
// A volume on an axis, compact: in the picked unit, 万 and 亿 past them.
export function volumeAxisText(shares, unit) {
  const n = unit === 'lot' ? shares / 100 : shares;
  const a = Math.abs(n);
  if (a >= 1e8) return (n / 1e8).toFixed(2) + '亿';
  if (a >= 1e4) return (n / 1e4).toFixed(1) + '万';
  return String(Math.round(n));
}
