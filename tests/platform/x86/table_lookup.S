# Substitution through an internal table found with call/pop: b = T[b ^ (s & 0xFF)]; s = s + 1,
# where T[i] = (i * 167 + 13) & 0xFF.
.intel_syntax noprefix
.text
    call here
here:
    pop ebx
    lea ebx, [ebx + table - here]
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov edi, [esp+12]
    mov edx, [edi]
    jecxz 3f
2:  movzx eax, byte ptr [esi]
    xor al, dl
    mov al, [ebx + eax]
    mov [esi], al
    inc edx
    inc esi
    loop 2b
3:  mov [edi], edx
    ret
table:
    .set i, 0
    .rept 256
    .byte (i * 167 + 13) & 0xff
    .set i, i + 1
    .endr
