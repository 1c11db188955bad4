// Figures and words as the page writes them. Pure functions.

// Yuan with two decimals; a dash for a figure the server did not give.
export const money = (v) => (v === undefined || v === null) ? '—' : Number(v).toFixed(2);
// A ratio already in percent, with its sign: "+1.25%", "-0.50%".
export const percent = (v) => (Number(v) >= 0 ? '+' : '') + Number(v).toFixed(2) + '%';
export const sideText = (side) => side === 'buy' ? '买入' : '卖出';
// A price's direction against a reference: the class that colours it.
export const directionClass = (value, reference) => value > reference ? 'up' : value < reference ? 'down' : '';
