/*
 * Returns the usage text as one raw string literal, so its quotes, parentheses and line breaks
 * stay as typed. It is a fixed text, so a new option or form needs its own line here.
 */
#include "cli/usage_text.h"

const char* UsageText() {
  // The delimiter "usage" matters because the text holds `(New_n)"`, which would end a plain R"(
  // literal early. The exit-status paragraph must stay in step with kExitOk, kExitFailed,
  // kExitUsage and ExitStatusOf, which give 128 plus the signal number: 130 for SIGINT, 143 for
  // SIGTERM, 129 for SIGHUP.
  return R"usage(用法:
  quorvex-cli --version
  quorvex-cli --list-profiles
  quorvex-cli --show-profile N
  quorvex-cli --info FILE
  quorvex-cli --set-lock | --clear-lock
  quorvex-cli --profile N [--set LIST=ITEM]... [--filters hflip,vflip,negate]
              [--cut HH:MM:SS-HH:MM:SS] [--out DIR] [--overwrite] [--accept-incomplete]
              [--strip-tags] [-j N] [-v LEVEL] FILE...
  quorvex-cli [INPUT OPTIONS] -i INPUT [[INPUT OPTIONS] -i INPUT]... [--join]
              [OUTPUT OPTIONS] [--overwrite] [--accept-incomplete] [--strip-tags]
              [-v LEVEL] OUTPUT

转换类型:
  --profile N        按第 N 个转换类型(见 --list-profiles)及其默认选项转换
  --set LIST=ITEM    改变一个选项; LIST 为 video-encoder, video-bitrate, resolution,
                     frame-rate, audio-encoder, audio-bitrate, sample-rate, channels,
                     aspect, volume; ITEM 为选项的文字或它在列表中的位置(从 1 起)
  --filters LIST     视频滤镜: hflip(水平翻转), vflip(垂直翻转), negate(负片)
  --cut A-B          只转换 A 到 B 这一段(仅限一个文件)
  --out DIR          输出目录, 默认 ~/Video_Directory (不存在时自动创建)
  --overwrite        覆盖已存在的输出文件; 否则生成 "(New_n)" 新文件名
  -j N               同时转换 N 个文件 (1 到 10, 默认 1)
  FILE...            文件个数不限: 每次最多 101 个文件排入转换队列, 其余的文件
                     在前一批转换完后依次转换; 每批之后列出结果

直接选项:
  -name value 或 -name  转换引擎的选项; 第一个 -i 之前的属于输入, 最后一个 -i
                     之后的属于输出, 最后一个参数为输出文件; 未知的选项或无效的
                     值在转换前被拒绝 (退出状态 2); -vf 即 -vfilters
  --join             把所有输入文件连接成一个输出文件
  --overwrite, -y    允许覆盖已存在的输出文件

启动密码:
  --set-lock         设置程序启动时的密码 (输入两次, 不显示); 写入
                     $QUORVEX_REGISTRY (默认 /etc/quorvex/registry), 需要写权限
  --clear-lock       取消启动密码

其它:
  --accept-incomplete
                     源文件不完整(比文件头声明的短, 或转换时大小改变)时仍算完成;
                     否则保留输出文件, 给出警告, 退出状态为 1
  --strip-tags       不保留源文件的标签(标题、艺术家、专辑等)、音轨和字幕的标题、
                     章节和封面图片; 默认保留 (音轨和字幕的语言总是保留)
  -v LEVEL           日志级别 0 到 4 (默认 1: 只显示错误; 2 起显示库的信息行)
  Ctrl-C             停止转换; 已开始的输出文件正常结束 (SIGTERM, SIGHUP 同样)

输出文件先写入目标目录中的临时文件, 转换完成后才替换目标文件; 失败的转换
不留下文件; 停止的转换保留已转换的部分 (目标文件已存在时使用 "(New_n)" 新文件名)。
一个输出文件不会是队列中的源文件或另一个文件的输出文件。

退出状态: 0 全部完成, 1 有文件失败或源文件不完整, 2 用法错误, 130 被 Ctrl-C 停止,
          143 被 SIGTERM 停止, 129 被 SIGHUP 停止
)usage";
}
