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
// Reads only local copies: prepare_trading_day brings the files first.
void open_trading_day();

// Before the day start's change, holding no lock: brings the held stocks'
// daily and corporate-action files of the replay day up to date and loads
// the stocks, and remembers whose daily file could not be had (those are
// kept, "%s 的数据文件取不到,当天未自动卖出"). The replay waits meanwhile
// (the day start runs on the clock's broadcast); when that takes more than
// a moment the person is told so ("正在下载持仓股票的数据文件,…").
void prepare_trading_day();
