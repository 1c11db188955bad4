#include "database/account/file_error_text.h"

#include <cerrno>
#include <cstdio>

std::string file_error_text(int error) {
  switch (error) {
    case 0:
      return "成功";
    case ENOSPC:
    case EDQUOT:
      return "磁盘已满";
    case EIO:
      return "磁盘读写错误";
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case EROFS:
      return "磁盘只读";
    case ENOENT:
      return "目录不存在";
    case EINVAL:
      return "文件与记录不符";
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "系统错误 %d", error);
      return text;
    }
  }
}
