# Spends 600,002 instructions on every call, whatever the length, and changes nothing: inside
# one call's budget, far past what a cipher spends on a small frame.
.intel_syntax noprefix
.text
    mov ecx, 300000
1:  dec ecx
    jnz 1b
    ret
