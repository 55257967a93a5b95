# Divides by zero.
.intel_syntax noprefix
.text
    mov eax, 1
    xor ecx, ecx
    div ecx
    ret
