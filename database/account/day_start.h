// The day-start processing of the simulated account, run on the day-start
// messages outside free replay (at most once per replay day, see
// account_resume.h) and when trading resumes.
#pragma once

// With an open account: the settings' current day becomes the calendar's
// current index (settings written) and the T+1 switch of the day is fixed;
// then every position is checked against the replay day: a stock without a
// daily bar that day is suspended ("当天 %s 停牌,系统为您自动卖出", then
// liquidate_position); a stock with a corporate action dated that day is
// sold at the previous trading day's close ("%s 当天是除权出息日,系统自动以昨天
// 的收盘价格卖出股票", its pending sells cancelled first). Messages have the
// caption "提示" and are shown with no lock held. Nothing without an open
// account. Call holding no lock.
void open_trading_day();
