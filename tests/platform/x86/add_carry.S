# Rolling add with carry: t = b + (s & 0xFF); b = t & 0xFF; s = rol(s + b + (t >> 8), 5).
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov edi, [esp+12]
    mov edx, [edi]
    jecxz 2f
1:  movzx eax, byte ptr [esi]
    add al, dl
    mov [esi], al
    adc edx, eax
    rol edx, 5
    inc esi
    dec ecx
    jnz 1b
2:  mov [edi], edx
    ret
