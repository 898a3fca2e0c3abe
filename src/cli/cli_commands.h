#pragma once
// The commands of kelvane-cli. Each lives in its own file and is listed once in the command
// table in commands.cpp: its name, its part of the usage text, and the function below.
#include "cli/cli_support.h"

namespace kelvane::cli {

int Build(const CommandContext& ctx);
int Dump(const CommandContext& ctx);
int Import(const CommandContext& ctx);
int Publish(const CommandContext& ctx);
int RenderLayout(const CommandContext& ctx);
int Check(const CommandContext& ctx);
int Timeline(const CommandContext& ctx);

} // namespace kelvane::cli
