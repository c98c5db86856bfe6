// --version: loads the codec libraries and prints their versions.
#pragma once

int RunVersionCommand();
