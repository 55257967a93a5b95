# Rotate each byte by the state: b = rol8(b, s & 7); s = s + 2 * b + 1. lodsb/stosb, saved registers.
.intel_syntax noprefix
.text
    push ebp
    push ebx
    push esi
    push edi
    mov esi, [esp+20]
    mov edx, [esp+24]
    mov ebx, [esp+28]
    mov ebp, [ebx]
    mov edi, esi
    cld
    test edx, edx
    jle 2f
1:  mov ecx, ebp
    and ecx, 7
    lodsb
    rol al, cl
    stosb
    movzx ecx, al
    lea ebp, [ebp + ecx*2 + 1]
    dec edx
    jnz 1b
2:  mov [ebx], ebp
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
