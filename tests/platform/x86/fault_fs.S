# Reads the thread block through fs.
.intel_syntax noprefix
.text
    nop
    mov eax, fs:[0x18]
    ret
