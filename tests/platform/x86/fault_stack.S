# Endless recursion until the stack runs out.
.intel_syntax noprefix
.text
1:  push eax
    call 1b
