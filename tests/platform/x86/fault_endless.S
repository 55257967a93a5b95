# Never returns.
.intel_syntax noprefix
.text
1:  inc eax
    jmp 1b
