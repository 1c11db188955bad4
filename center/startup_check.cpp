#include "center/startup_check.h"

bool has_go_option(const std::string& command_line) { return command_line.find(" -go") != std::string::npos; }

const char* const startup_error_caption = "Tarsel 股票实验室启动错误";
const char* const startup_error_text =
    "运行错误，缺少运行参数。请用桌面图标、开始菜单中的快捷方式运行程序或直接运行\"Tarsel "
    "股票实验室.EXE\"，如果问题依旧请卸载并重新安装或暂时关闭与该软件不兼容的程序。";
