import {test} from 'node:test';
import assert from 'node:assert/strict';
import {directionClass, money, percent, sideText, volumeAxisText, volumeText, volumeUnitName} from '../format.js';

test('figures: two decimals, a dash for a missing one, a sign on a ratio', () => {
  const cases = [
    [money(12.345), '12.35'], [money(0), '0.00'], [money('7'), '7.00'], [money(-0.5), '-0.50'],
    [money(undefined), '—'], [money(null), '—'],
    [percent(1.254), '+1.25%'], [percent(0), '+0.00%'], [percent(-2.5), '-2.50%'],
    [sideText('buy'), '买入'], [sideText('sell'), '卖出'],
    [directionClass(10.01, 10), 'up'], [directionClass(9.99, 10), 'down'], [directionClass(10, 10), ''],
    [volumeText(3422900, 'lot'), '34229'], [volumeText(150, 'lot'), '1.5'], [volumeText(0, 'lot'), '0'],
    [volumeText(3422900, 'share'), '3422900'], [volumeText(undefined, 'share'), '0'],
    [volumeUnitName('lot'), '手'], [volumeUnitName('share'), '股'],
    [volumeAxisText(3422900, 'lot'), '3.4万'], [volumeAxisText(3422900, 'share'), '342.3万'],
    [volumeAxisText(12e9, 'share'), '120.00亿'], [volumeAxisText(4000, 'lot'), '40'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});
